// control-standin: a loopback stand-in of the maker's cloud-control service
// for tests and demonstrations. Prints "Listening on <url>" once it accepts
// connections.
//
//   control-standin [--plain] [--port N] [--token T] [--machine-token M] [--cert-out PATH]
#include "control_standin.h"
#include "program.h"

int main(int argc, char** argv) {
  return services::credentials_program<services::control::Standin, services::control::Options>("control-standin", argc,
                                                                                               argv);
}
