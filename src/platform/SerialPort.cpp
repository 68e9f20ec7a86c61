/*
 * Takes the leading number of a settings text: "9600,n,8,1" gives 9600.
 */
#include "platform/SerialPort.h"

#include <cstdlib>

namespace platform {

int baudFromSettings(const std::string& settings) {
    return std::atoi(settings.c_str());
}

} // namespace platform
