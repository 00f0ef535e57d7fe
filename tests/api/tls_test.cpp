// TLS stays verified: an untrusted certificate means no connection, and a
// CA named in SSL_CERT_FILE is trusted.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "api/client.hpp"

namespace nemta {
namespace {

namespace fs = std::filesystem;

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "nemta-tls-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    cert_ = (fs::path(dir_) / "cert.pem").string();
    key_ = (fs::path(dir_) / "key.pem").string();
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key_ + " -out " + cert_ + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a certificate";

    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"user":{"id":"u1"}})", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
    unsetenv("SSL_CERT_FILE");
    fs::remove_all(dir_);
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

  std::string dir_, cert_, key_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(TlsTest, UntrustedCertificateMeansNoConnection) {
  unsetenv("SSL_CERT_FILE");
  auto client = Client::create(url(), {});
  ASSERT_TRUE(client);
  auto r = (*client)->me();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "нет связи с 127.0.0.1:" + std::to_string(port_));
}

TEST_F(TlsTest, CaNamedInSslCertFileIsTrusted) {
  setenv("SSL_CERT_FILE", cert_.c_str(), 1);
  auto client = Client::create(url(), {});
  ASSERT_TRUE(client);
  auto r = (*client)->me();
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->User.ID, "u1");
}

TEST_F(TlsTest, HostNameIsVerifiedToo) {
  // The certificate names 127.0.0.1, not localhost.
  setenv("SSL_CERT_FILE", cert_.c_str(), 1);
  auto client = Client::create("https://localhost:" + std::to_string(port_), {});
  ASSERT_TRUE(client);
  EXPECT_FALSE((*client)->me());
}

}  // namespace
}  // namespace nemta
