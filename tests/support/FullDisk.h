#pragma once

// A small file system of the test's own (a 64 KiB tmpfs over a fresh
// folder), to be filled to its last page: whatever is written there then
// fails as on a full disk, with the system's own reason. Mounting needs
// root; where it is refused, mounted() is false and whyNot() says so, for
// the test to skip.

#include "TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk {
  public:
    FullDisk() {
        if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,mode=0700") == 0)
            mounted_ = true;
        else
            whyNot_ = std::string("no small file system to fill: mounting one was refused (") +
                      std::strerror(errno) + ")";
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    std::string path() const { return folder_.path(); }
    std::string file(const std::string& name) const { return folder_.file(name); }
    void write(const std::string& name, const std::string& bytes) const {
        folder_.write(name, bytes);
    }
    std::string read(const std::string& name) const { return folder_.read(name); }

    // Takes every free page, then gives `pagesLeft` of them back: with none
    // left the first byte written fails; with one, a write of more than a
    // page fails part of the way through.
    void fill(int pagesLeft = 0) {
        const std::string page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 'f');
        for (int i = 0;; ++i) {
            const std::string name = file(".filler" + std::to_string(i));
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) break;
            const ssize_t written = ::write(fd, page.data(), page.size());
            ::close(fd);
            if (written != static_cast<ssize_t>(page.size())) {
                ::unlink(name.c_str());
                break;
            }
            fillers_.push_back(name);
        }
        for (int i = 0; i < pagesLeft && !fillers_.empty(); ++i) {
            ::unlink(fillers_.back().c_str());
            fillers_.pop_back();
        }
    }

    // The names in the folder, the filling aside: what a writer left there.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind(".filler", 0) != 0) out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string whyNot_;
    std::vector<std::string> fillers_;
};
