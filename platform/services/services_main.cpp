// services-standin: the AI, cloud-control and transfer stand-ins behind one
// loopback port and one certificate, for tests and demonstrations. Prints
// "Listening on <url>" once it accepts connections.
//
//   services-standin [--plain] [--port N] [--token T] [--machine-token M] [--cert-out PATH]
#include "services_standin.h"
#include "program.h"

int main(int argc, char** argv) {
  return services::credentials_program<services::all::Standin, services::all::Options>("services-standin", argc, argv);
}
