// The transfer stand-in in process, with a client for each side that trusts
// its fresh certificate, and the two machines' keys.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "common/hpke.h"
#include "transfer/seal/seal.h"
#include "transfer/service/service.h"
#include "transfer_fixture.h"
#include "transfer_standin.h"

namespace transfer_test {

inline const std::string credential = "Bearer standin-0123456789";

class StandinTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    start({});
    mac_keys.own = hpke::derive_private("mac");
    mac_keys.peer = *hpke::public_of(hpke::derive_private("cloud"));
    cloud_keys.own = hpke::derive_private("cloud");
    cloud_keys.peer = *hpke::public_of(hpke::derive_private("mac"));
  }
  void TearDown() override {
    standin.reset();
    TransferTest::TearDown();
  }
  void start(services::transfer::Options options) {
    standin.reset();
    options.credential = credential;
    if (options.part_size == 8 * 1024 * 1024) options.part_size = 64 * 1024;
    auto made = services::transfer::Standin::start(options);
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    std::ofstream(dir / "cert.pem") << standin->certificate_pem();
  }
  // A client of the stand-in for the Mac (cloud false) or the cloud machine.
  transfer::service::Service client(bool cloud = false, std::string bearer = credential) {
    transfer::service::Service service(standin->url() + "/", cloud,
                                       [bearer] { return transfer::Result<std::string>(bearer); });
    service.trust(dir / "cert.pem");
    return service;
  }

  std::unique_ptr<services::transfer::Standin> standin;
  transfer::seal::Keys mac_keys, cloud_keys;
};

}  // namespace transfer_test
