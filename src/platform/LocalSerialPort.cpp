#include "platform/LocalSerialPort.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#endif

namespace platform {

LocalSerialPort::LocalSerialPort(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        pacer_.arrived();
        notifyDataReady();
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &LocalSerialPort::onError);
}

LocalSerialPort::~LocalSerialPort() {
    if (port_.isOpen()) port_.close();
}

void LocalSerialPort::setDevice(std::string path, std::string shownName) {
    path_ = std::move(path);
    shownName_ = std::move(shownName);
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

bool LocalSerialPort::open(int, const std::string& settings) {
    if (port_.isOpen()) port_.close();
    error_.clear();
    // The device itself, whatever link or name leads to it: the lock that
    // keeps a second program off the line is taken on this, so every way
    // of naming one device meets the same lock.
    const QString device = QFileInfo(QString::fromStdString(path_)).canonicalFilePath();
    const int baud = baudFromSettings(settings);
    port_.setPortName(device.isEmpty() ? QString::fromStdString(path_) : device);
    port_.setBaudRate(baud > 0 ? baud : 9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    minimum_ = 1;
    pacer_.reset();
    port_.setReadBufferSize(0);
    stopLooking();
    if (!port_.open(QIODevice::ReadWrite)) {
        error_ = port_.errorString().toStdString();
        if (port_.error() == QSerialPort::PermissionError && !device.isEmpty())
            if (const qint64 pid = lockHolder(device))
                error_ =
                    shownName_ + " is in use by another program (pid " + std::to_string(pid) + ")";
        port_.clearError();
        return false;
    }
    findReadNotifier();
    applyModemLines();
    return true;
}

void LocalSerialPort::close() {
    stopLooking();
    port_.setReadBufferSize(0);
    if (port_.isOpen()) port_.close();
}

void LocalSerialPort::applyModemLines() {
    if (!port_.isOpen()) return;
    // A pseudo-terminal cannot switch modem lines; that is not a fault.
    port_.setRequestToSend(rts_);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
    port_.setDataTerminalReady(dtr_);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void LocalSerialPort::setRts(bool on) {
    rts_ = on;
    if (!port_.isOpen()) return;
    port_.setRequestToSend(on);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void LocalSerialPort::setDtr(bool on) {
    dtr_ = on;
    if (!port_.isOpen()) return;
    port_.setDataTerminalReady(on);
    if (port_.error() == QSerialPort::UnsupportedOperationError) port_.clearError();
}

void LocalSerialPort::write(const std::string& bytes) {
    if (!port_.isOpen()) return;
    port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    port_.flush(); // hand the bytes to the device now, not at the next event
}

std::string LocalSerialPort::readAll() {
    if (!port_.isOpen()) return {};
    const QByteArray data = port_.readAll();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

int LocalSerialPort::bytesWaiting() {
    if (!port_.isOpen()) return 0;
    return static_cast<int>(port_.bytesAvailable());
}

int LocalSerialPort::bytesToWrite() {
    if (!port_.isOpen()) return 0;
    port_.flush();
    return static_cast<int>(port_.bytesToWrite()) + driverQueue();
}

int LocalSerialPort::driverQueue() {
#ifdef Q_OS_LINUX
    int queued = 0;
    if (port_.handle() >= 0 && ::ioctl(port_.handle(), TIOCOUTQ, &queued) == 0 && queued > 0)
        return queued;
#endif
    return 0;
}

int LocalSerialPort::baudRate() const {
    return port_.isOpen() ? int(port_.baudRate()) : 0;
}

void LocalSerialPort::setDataReadyThreshold(int bytes) {
    bytes = std::clamp(bytes, 1, 255);
    if (!port_.isOpen()) return;
    pacer_.ask(bytes);
}

void LocalSerialPort::timerEvent(QTimerEvent* e) {
    if (e->timerId() != lookTimer_) {
        QObject::timerEvent(e);
        return;
    }
    stopLooking();
    if (port_.isOpen()) pacer_.look();
}

// The pacing holds the port unwatched while the line is known to be busy.
// QSerialPort has no way to do that: it watches its device through a read
// notifier of its own (a child QSocketNotifier), and turns it back on
// whenever it reads or its read buffer's size is set. So the notifier is
// found here after each open, and watch() is the one place that switches
// it. Where a Qt keeps no such child, canHoldWatch() is false and the pacer
// falls back on having every arrival reported, as the port does by itself.
void LocalSerialPort::findReadNotifier() {
    readNotifier_ = nullptr;
    for (QSocketNotifier* n : port_.findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read) readNotifier_ = n;
}

bool LocalSerialPort::canHoldWatch() const {
    return readNotifier_ != nullptr;
}

void LocalSerialPort::watch(bool on) {
    if (readNotifier_ && readNotifier_->isEnabled() != on) readNotifier_->setEnabled(on);
}

int LocalSerialPort::waiting() {
    int waiting = 0;
#ifdef Q_OS_LINUX
    if (::ioctl(port_.handle(), FIONREAD, &waiting) != 0) waiting = 0;
#endif
    return waiting;
}

bool LocalSerialPort::lookIn(int ms) {
    stopLooking();
    lookTimer_ = startTimer(ms, Qt::PreciseTimer);
    return lookTimer_ != 0;
}

void LocalSerialPort::stopLooking() {
    if (lookTimer_) killTimer(lookTimer_);
    lookTimer_ = 0;
}

void LocalSerialPort::limitRead(int bytes) {
    if (port_.readBufferSize() != bytes) port_.setReadBufferSize(bytes);
}

bool LocalSerialPort::readNow() {
    return port_.waitForReadyRead(0);
}

void LocalSerialPort::setMinimum(int bytes) {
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
bool LocalSerialPort::setTerminal(const termios& tio) {
#if defined(__GLIBC__) && defined(TCSETS) && (defined(__x86_64__) || defined(__aarch64__))
    // The C library's tcsetattr() reads the settings back after setting
    // them; one call does here (this struct begins as the kernel's does).
    return ::ioctl(port_.handle(), TCSETS, &tio) == 0;
#else
    return ::tcsetattr(port_.handle(), TCSANOW, &tio) == 0;
#endif
}
#endif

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

void LocalSerialPort::onError(QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ReadError || e == QSerialPort::ResourceError ||
        e == QSerialPort::WriteError) {
        if (!port_.isOpen()) return;
        // The device went away. Left open, the port would report this error
        // over and over; close it so every wait sees a closed port.
        const QString osText = port_.errorString();
        std::string why = "the device " + path_ + " went away";
        if (namesTheCause(osText)) why += ": " + osText.toStdString();
        error_ = why;
        port_.clearError();
        port_.close();
        notifyDataReady();
        reportFault(why);
    }
}

} // namespace platform
