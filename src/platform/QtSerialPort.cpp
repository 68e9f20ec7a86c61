#include "platform/QtSerialPort.h"

#include "platform/NetworkSerialPort.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTimerEvent>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace platform {

std::unique_ptr<QtSerialPort> makePortFor(const std::string& argument,
                                          const std::string& portsFolder) {
    auto port = std::make_unique<QtSerialPort>(portsFolder);
    port->pinTo(argument);
    return port;
}

QtSerialPort::QtSerialPort(std::string portsFolder, QObject* parent)
    : QObject(parent), portsFolder_(std::move(portsFolder)) {
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        noteArrival();
        notifyDataReady();
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort() {
    if (port_.isOpen()) port_.close();
}

namespace {

// The program that holds the lock on `device` (a resolved path), as the
// serial port library keeps it: a lock file "LCK.." and the device's name
// below /dev with its slashes as underscores, in the first of the usual
// lock folders that has one. 0 when no lock tells.
qint64 lockHolder(const QString& device) {
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString& folder :
         {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
          QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
          QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/var/lock/lockdev"),
          QStringLiteral("/run/lock"), QDir::tempPath()}) {
        const QString file = folder + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(file)) continue;
        qint64 pid = 0;
        QString host;
        QString app;
        if (QLockFile(file).getLockInfo(&pid, &host, &app) && pid > 0) return pid;
    }
    return 0;
}

} // namespace

std::string QtSerialPort::portName(int portNumber) const {
    // A port named on the command line by its device keeps that name.
    if (!pinned_.empty()) {
        const auto number = portNumberIn(pinned_);
        if (!number) return pinned_;
        portNumber = *number;
    }
    return "Com " + std::to_string(portNumber);
}

PortTarget QtSerialPort::targetFor(int portNumber) const {
    if (!pinned_.empty()) return portTargetForArgument(pinned_, portsFolder_);
    return portTargetFor(portNumber, portsFolder_);
}

std::string QtSerialPort::deviceFor(int portNumber) const {
    return targetFor(portNumber).text;
}

bool QtSerialPort::open(int portNumber, const std::string& settings) {
    if (port_.isOpen()) port_.close();
    if (net_) net_->close();
    onNet_ = false;
    error_.clear();
    const PortTarget target = targetFor(portNumber);
    if (target.kind == PortTarget::Kind::BadAddress) {
        error_ = target.why;
        return false;
    }
    if (target.kind == PortTarget::Kind::Network) {
        if (!net_) {
            net_ = std::make_unique<NetworkSerialPort>();
            // Its data and its loss reach this port's own listeners.
            net_->onDataReady([this] { notifyDataReady(); });
            net_->setFaultHandler([this](const std::string& why) {
                error_ = why;
                reportFault(why);
            });
        }
        net_->setAddress(*target.address);
        net_->setRts(rts_);
        net_->setDtr(dtr_);
        onNet_ = true;
        if (net_->open(portNumber, settings)) return true;
        error_ = net_->errorText();
        return false;
    }
    const std::string path = target.text;
    if (path.empty()) {
        error_ = "No device for port " + std::to_string(portNumber);
        return false;
    }
    shownPath_ = path;
    // The device itself, whatever link or name leads to it: the lock that
    // keeps a second program off the line is taken on this, so every way
    // of naming one device meets the same lock.
    const QString device = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    const int baud = baudFromSettings(settings);
    port_.setPortName(device.isEmpty() ? QString::fromStdString(path) : device);
    port_.setBaudRate(baud > 0 ? baud : 9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    threshold_ = 1;
    minimum_ = 1;
    piecewise_ = false;
    late_ = 0;
    awaiting_ = false;
    port_.setReadBufferSize(0);
    if (holdTimer_) killTimer(holdTimer_);
    holdTimer_ = 0;
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString().toStdString();
        if (port_.error() == QSerialPort::PermissionError && !device.isEmpty())
            if (const qint64 pid = lockHolder(device))
                error_ = portName(portNumber) + " is in use by another program (pid " +
                         std::to_string(pid) + ")";
        port_.clearError();
        return false;
    }
    // The port's own read notifier (its child), so the port can stop being
    // watched while the line is known to be busy.
    readNotifier_ = nullptr;
    for (QSocketNotifier* n : port_.findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read) readNotifier_ = n;
    applyModemLines();
    return true;
}

void QtSerialPort::stopOpening() {
    if (net_) net_->stopOpening();
}

void QtSerialPort::close() {
    if (net_) net_->close();
    if (holdTimer_) killTimer(holdTimer_);
    holdTimer_ = 0;
    port_.setReadBufferSize(0);
    if (port_.isOpen()) port_.close();
}

bool QtSerialPort::isOpen() const {
    if (onNet_) return net_->isOpen();
    return port_.isOpen();
}

void QtSerialPort::applyModemLines() {
    if (!port_.isOpen()) return;
    // A pseudo-terminal cannot switch modem lines; that is not a fault.
    port_.setRequestToSend(rts_);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
    port_.setDataTerminalReady(dtr_);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void QtSerialPort::setRts(bool on) {
    rts_ = on;
    if (onNet_) {
        net_->setRts(on);
        return;
    }
    if (!port_.isOpen()) return;
    port_.setRequestToSend(on);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void QtSerialPort::setDtr(bool on) {
    dtr_ = on;
    if (onNet_) {
        net_->setDtr(on);
        return;
    }
    if (!port_.isOpen()) return;
    port_.setDataTerminalReady(on);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void QtSerialPort::write(const std::string& bytes) {
    if (onNet_) {
        net_->write(bytes);
        return;
    }
    if (!port_.isOpen()) return;
    port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    port_.flush(); // hand the bytes to the device now, not at the next event
}

std::string QtSerialPort::readAll() {
    if (onNet_) return net_->readAll();
    if (!port_.isOpen()) return {};
    const QByteArray data = port_.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

int QtSerialPort::bytesWaiting() {
    if (onNet_) return net_->bytesWaiting();
    if (!port_.isOpen()) return 0;
    return static_cast<int>(port_.bytesAvailable());
}

int QtSerialPort::bytesToWrite() {
    if (onNet_) return net_->bytesToWrite();
    if (!port_.isOpen()) return 0;
    port_.flush();
    return static_cast<int>(port_.bytesToWrite()) + driverQueue();
}

void QtSerialPort::setDataReadyThreshold(int bytes) {
    bytes = std::clamp(bytes, 1, 255);
    if (onNet_ || !port_.isOpen()) return;
    if (holdTimer_) killTimer(holdTimer_);
    holdTimer_ = 0;
    awaiting_ = false;
    looked_ = 0;
    if (port_.readBufferSize() != 0) port_.setReadBufferSize(0);
    threshold_ = bytes;
    // While the pace of an adapter's blocks is being measured, each block
    // is reported as it comes.
    const bool measuring = piecewise_ && blockUs_ == 0;
    if (bytes == 1 || !readNotifier_ || measuring) {
        // What is read now comes at no block foreseen.
        phaseKnown_ = false;
        if (piecewise_ && !measuring) readOneBlockPastCount(terminalWaiting());
        setMinimum(1);
        watch(true);
        return;
    }
    if (piecewise_ && (!phaseKnown_ || blockUs_ < kShortestBlockUs)) {
        // When the blocks come is not known since the last read (or they
        // come too close together for a timer to look between them): the
        // terminal's count reports the block that completes the count, and
        // tells when blocks come.
        awaiting_ = blockUs_ >= kShortestBlockUs;
        setMinimum(bytes);
        watch(true);
        return;
    }
    // The port turns its notifier back on at every read: off again here.
    watch(false);
    const std::int64_t now = clock_.nowUs();
    const int baud = std::max(1, int(port_.baudRate()));
    const std::int64_t lineUs = std::int64_t(bytes) * 10'000'000 / baud;
    std::int64_t atUs = now + lineUs;
    if (piecewise_) {
        // The line hands its bytes over in blocks (a USB adapter's latency
        // timer): being woken by the terminal at the block that completes
        // the count costs far more than a timer, so the timer looks just
        // after that block. The line has been carrying the count since the
        // block last read.
        const std::int64_t dueUs = std::max(tickUs_ + lineUs, now);
        const std::int64_t blocks =
            std::max<std::int64_t>(1, (dueUs - tickUs_ + blockUs_ - 1) / blockUs_);
        targetUs_ = tickUs_ + blocks * blockUs_;
        atUs = targetUs_ + blockMarginUs();
    }
    const int ms = static_cast<int>(std::clamp<std::int64_t>((atUs - now + 999) / 1000, 1, 1000));
    holdTimer_ = startTimer(ms, Qt::PreciseTimer);
    if (!holdTimer_) {
        setMinimum(bytes);
        watch(true);
    }
}

void QtSerialPort::timerEvent(QTimerEvent* e) {
    if (e->timerId() != holdTimer_) {
        QObject::timerEvent(e);
        return;
    }
    killTimer(holdTimer_);
    holdTimer_ = 0;
    if (!port_.isOpen()) return;
    // The bytes asked for have had the time the line takes for them (and
    // the block that brings them has come, as foreseen).
    const int waiting = terminalWaiting();
    const bool inTime = waiting >= threshold_;
    if (!piecewise_) {
        // Fewer than the line would have brought by now, most of the last
        // four times: it hands them over in blocks. (A late count now and
        // then is this machine being busy.)
        late_ = ((late_ << 1) | (inTime ? 0u : 1u)) & 0xFu;
        if (std::popcount(late_) >= 3) startMeasuringBlocks();
    } else if (inTime) {
        // The block came as foreseen.
        tickUs_ = targetUs_;
        readOneBlockPastCount(waiting);
    }
    if (inTime) {
        setMinimum(1);
        // Read now, not at the event loop's next turn (which the notifier
        // would take, and another to be turned off again). The listeners
        // run from here and may ask for the next count, or close the port.
        if (!port_.waitForReadyRead(0)) watch(true);
        return;
    }
    if (piecewise_ && waiting > looked_) {
        // A block came without the whole count: the next brings the rest.
        looked_ = waiting;
        tickUs_ = targetUs_;
        targetUs_ += blockUs_;
        const std::int64_t ms = (targetUs_ + blockMarginUs() - clock_.nowUs() + 999) / 1000;
        holdTimer_ =
            startTimer(static_cast<int>(std::clamp<std::int64_t>(ms, 1, 1000)), Qt::PreciseTimer);
        if (holdTimer_) return;
    }
    // Fewer came: the line paused, or its block came later than foreseen.
    // The terminal's count reports the rest; when it comes is the time of
    // a block.
    awaiting_ = true;
    if (piecewise_) readOneBlockPastCount(-1);
    setMinimum(threshold_);
    watch(true);
}

int QtSerialPort::blockBytes() const {
    const std::int64_t baud = std::max(1, int(port_.baudRate()));
    return static_cast<int>((blockUs_ * baud + 9'999'999) / 10'000'000);
}

int QtSerialPort::terminalWaiting() {
    int waiting = 0;
#ifdef Q_OS_LINUX
    if (::ioctl(port_.handle(), FIONREAD, &waiting) != 0) waiting = 0;
#endif
    return waiting;
}

void QtSerialPort::readOneBlockPastCount(int waiting) {
    // Read as the terminal reports the block that completes the count,
    // even when the next one has come too (a look a block late, the event
    // loop busy for a moment): it is left to the next pass, where two
    // readings in one pass would leave one unused. Much more waiting: the
    // program fell behind, and the readings it could not use go.
    // `waiting`: what the terminal holds now (a read now takes no more
    // than the limit, so it needs none); -1: the read comes later.
    if (blockUs_ < kShortestBlockUs) return;
    const int block = blockBytes();
    const int limit = threshold_ + block - 1;
    if (waiting >= threshold_ + 3 * block || (waiting >= 0 && waiting <= limit)) return;
    port_.setReadBufferSize(limit);
}

std::int64_t QtSerialPort::blockMarginUs() const {
    // Halfway between two blocks, less the timer's rounding up to a
    // millisecond: a block foreseen up to that much early or late is still
    // told apart from its neighbours.
    return std::max<std::int64_t>(300, blockUs_ / 2 - 500);
}

void QtSerialPort::startMeasuringBlocks() {
    piecewise_ = true;
    blockUs_ = 0;
    seen_ = 0;
    lateCounts_ = 0;
    counts_ = 0;
}

void QtSerialPort::noteArrival() {
    if (!piecewise_) return;
    const std::int64_t now = clock_.nowUs();
    if (blockUs_ == 0) {
        // Measuring: every block is reported as it comes. The pace is the
        // typical gap between blocks, a little short so that a foreseen
        // block errs early (it is then waited for) rather than late (a look
        // would find two blocks).
        arrivals_[seen_++] = now;
        if (seen_ < int(arrivals_.size())) return;
        std::array<std::int64_t, kMeasuredBlocks - 1> gaps{};
        for (std::size_t i = 0; i < gaps.size(); ++i)
            gaps[i] = arrivals_[i + 1] - arrivals_[i];
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const std::int64_t gap = gaps[gaps.size() / 2];
        const int baud = std::max(1, int(port_.baudRate()));
        if (gap * baud < 30'000'000LL) {
            // Bytes one by one after all: the timer at the line's own pace
            // is looked at again.
            piecewise_ = false;
            late_ = 0;
            return;
        }
        // Blocks closer than kShortestBlockUs are left to the terminal's
        // count (see setDataReadyThreshold).
        blockUs_ = gap - gap / 100;
        tickUs_ = now - blockUs_ / 4;
        phaseKnown_ = true;
        return;
    }
    ++counts_;
    if (awaiting_) {
        awaiting_ = false;
        // A block seen as it came: the blocks are foreseen from it on, a
        // little early, as the event loop may have come to it late.
        tickUs_ = now - blockUs_ / 4;
        phaseKnown_ = true;
        ++lateCounts_;
    }
    if (counts_ >= 32) {
        // Most blocks came later than foreseen: the pace has changed.
        if (lateCounts_ > 16) startMeasuringBlocks();
        counts_ = 0;
        lateCounts_ = 0;
    }
}

void QtSerialPort::watch(bool on) {
    if (readNotifier_ && readNotifier_->isEnabled() != on) readNotifier_->setEnabled(on);
}

void QtSerialPort::setMinimum(int bytes) {
    if (bytes == minimum_ || !port_.isOpen()) return;
#ifdef Q_OS_LINUX
    // Non-canonical input with no inter-character timer: poll() reports the
    // terminal readable only once VMIN bytes wait. Reads take what is there
    // regardless (the port is non-blocking), and a hang-up or error is
    // reported at once.
    if (minimum_ == 1) {
        // The settings as the port was opened, read once: while readings
        // come the count changes at every arrival, and only it changes.
        if (::tcgetattr(port_.handle(), &openTio_) != 0 || openTio_.c_cc[VTIME] != 0) return;
        openMin_ = openTio_.c_cc[VMIN];
    }
    termios tio = openTio_;
    tio.c_cc[VMIN] = bytes > 1 ? static_cast<cc_t>(bytes) : static_cast<cc_t>(openMin_);
    if (!setTerminal(tio)) return;
    minimum_ = bytes;
#endif
}

#ifdef Q_OS_LINUX
bool QtSerialPort::setTerminal(const termios& tio) {
#if defined(__GLIBC__) && defined(TCSETS) && (defined(__x86_64__) || defined(__aarch64__))
    // The C library's tcsetattr() reads the settings back after setting
    // them; one call does here (this struct begins as the kernel's does).
    return ::ioctl(port_.handle(), TCSETS, &tio) == 0;
#else
    return ::tcsetattr(port_.handle(), TCSANOW, &tio) == 0;
#endif
}
#endif

int QtSerialPort::driverQueue() {
#ifdef Q_OS_LINUX
    int queued = 0;
    if (port_.handle() >= 0 && ::ioctl(port_.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        return queued;
#endif
    return 0;
}

int QtSerialPort::baudRate() const {
    if (onNet_) return net_->baudRate();
    return port_.isOpen() ? int(port_.baudRate()) : 0;
}

namespace {

// The system's text for an error, when it names why a device went away.
// Any other text left on the port (an earlier modem-line call on a device
// that has none, "Success" after a read of nothing) would give a wrong reason.
bool namesTheCause(const QString& text) {
    for (int e : {EIO, ENXIO, ENODEV, ENOENT, EPIPE, EACCES, EPERM})
        if (text == QString::fromLocal8Bit(std::strerror(e))) return true;
    return false;
}

} // namespace

void QtSerialPort::onError(QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError ||
        e == QSerialPort::WriteError) {
        if (!port_.isOpen()) return;
        // The device went away. Left open, the port would report this error
        // over and over; close it so every wait sees a closed port.
        const QString osText = port_.errorString();
        std::string why = "the device " + shownPath_ + " went away";
        if (namesTheCause(osText)) why += ": " + osText.toStdString();
        error_ = why;
        port_.clearError();
        port_.close();
        notifyDataReady();
        reportFault(why);
    }
}

} // namespace platform
