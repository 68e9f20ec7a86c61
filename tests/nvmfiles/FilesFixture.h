#pragma once

// A session on fake time with the simulated meter at address 1 on the far
// end, and a folder of its own for the files.

#include "FakeSession.h"
#include "Hex.h"
#include "SimMeterPeer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps a named pipe from blocking whoever opens it for reading: as soon as
// someone does, it is opened and closed for writing, so the reader is let
// go and finds it empty. A program that wrongly opens the pipe then fails
// the test instead of hanging it.
class PipeReleaser {
  public:
    explicit PipeReleaser(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PipeReleaser() {
        stop_ = true;
        thread_.join();
    }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

  private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class FilesTest : public ::testing::Test {
  protected:
    FakeSession f;
    SimMeterPeer peer;
    TempFolder folder;
    const std::filesystem::path dir{folder.path()};

    // A meter at address 1; the program knows it by another address, which
    // the file commands must not use.
    sim::Meter& connect(int family = 1) {
        sim::MeterConfig cfg;
        cfg.family = family;
        cfg.address = 1;
        sim::Meter& m = peer.addMeter(cfg);
        f.port.open(1, "9600,n,8,1");
        f.port.setPeer(&peer);
        f.s.link.CharTime = 1;
        f.s.meter.MeterAddr = "7";
        f.s.meter.setFamily(session::familyOf(family));
        return m;
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    void makePipe(const std::string& name) const {
        ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
    // What the meter heard, whole lines, in order.
    std::vector<std::string> heard() {
        f.port.readAll();
        return peer.commandTexts();
    }
    // When the program wrote its n-th line.
    std::int64_t writtenAtUs(size_t n) const { return f.port.writes.at(n).atUs; }
    // What the program wrote, as written.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& w : f.port.writes)
            out.push_back(w.bytes);
        return out;
    }
};
