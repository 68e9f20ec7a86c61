#pragma once

#include "platform/OutputFile.h"

#include <memory>
#include <string>
#include <vector>

// A file kept in memory: what was handed over and when, and a disk that can
// fill up. The contents outlive the file object (the code under test owns
// it), so the test keeps the shared record.
struct FakeFileRecord {
    std::string bytes;               // everything written so far
    std::vector<std::string> writes; // each write() as it came
    bool full = false;               // every write from now on fails
};

class FakeOutputFile : public platform::OutputFile {
  public:
    explicit FakeOutputFile(std::shared_ptr<FakeFileRecord> record) : record_(std::move(record)) {}
    bool write(std::string_view bytes) override {
        if (record_->full) return false;
        record_->writes.emplace_back(bytes);
        record_->bytes += bytes;
        return true;
    }
    std::string errorText() const override { return "No space left on device"; }

  private:
    std::shared_ptr<FakeFileRecord> record_;
};
