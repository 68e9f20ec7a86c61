#pragma once

#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeSerialPort.h"
#include "session/Session.h"

// A whole Session on fakes, for tests.
struct FakeSession {
    FakeClock clock;
    FakeEventPump pump{clock};
    FakeSerialPort port{clock};
    FakeDialogs dialogs;
    FakePrinter printer;
    session::Session s{port, clock, pump, dialogs};
};
