// A configuration folder of a test's own, named by the environment for the
// test's run and removed after it: the files written beside the session
// file land there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "support/env.hpp"

namespace nemta::testing {

class ConfigFolderTest : public ::testing::Test {
 protected:
  // `name` is the file the test is about, in the folder's nemta/.
  explicit ConfigFolderTest(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("nemta-" + name_ + "-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(root_);
    setEnv(kConfigDirVariable, root_.string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    unsetEnv(kConfigDirVariable);
  }
  std::filesystem::path file() const { return root_ / "nemta" / name_; }
  void write(const std::string& bytes) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }

 private:
  std::string name_;
  std::filesystem::path root_;
};

}  // namespace nemta::testing
