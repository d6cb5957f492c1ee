// For the tests that run the wmfslice tool: a fresh folder per test, files
// written into it, and the tool run with its stdout and stderr kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wmfs::clitest {

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("wmfslice-tool-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    void Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream file(Path(name), std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the tool with arguments (through the shell), after the shell
    // words in before (a pipe into it, a umask); returns the exit code, -1
    // when it died of a signal.
    int Run(const std::string &arguments, const std::string &before = "") {
        const std::string command = before + std::string(WMFSLICE_TOOL) + " " + arguments + " >" +
                                    Path("stdout") + " 2>" + Path("stderr");
        const int status = std::system(command.c_str());
        out = Read(Path("stdout"));
        err = Read(Path("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path dir_;
    std::string out, err; // of the last Run
};

} // namespace wmfs::clitest
