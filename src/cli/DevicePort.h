#pragma once

// A serial port given by its device path on the command line rather than
// by number: the path stands for every port number.

#include "platform/QtSerialPort.h"

namespace cli {

class DevicePort : public platform::QtSerialPort {
  public:
    DevicePort(std::string portsFolder, std::string devicePath)
        : QtSerialPort(std::move(portsFolder)), path_(std::move(devicePath)) {}
    std::string deviceFor(int) const override { return path_; }

  private:
    std::string path_;
};

} // namespace cli
