#include "device_probe.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tarvik {

QString serialLockFileName(const QString &devicePath)
{
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QStringList serialLockDirectories()
{
    return {
        QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
}

QString serialLockFilePath(const QString &devicePath)
{
    const QString name = serialLockFileName(devicePath);
    for (const QString &directory : serialLockDirectories()) {
        const QFileInfo info(directory);
        const QString path = directory + QLatin1Char('/') + name;
        if (info.isReadable() && (QFileInfo::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

#ifdef Q_OS_WIN

bool isDeviceFree(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return false;
    // No sharing and OPEN_EXISTING: fails when another handle is open or the device is missing.
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(devicePath.utf16()),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

#else

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool processIsAlive(qint64 pid)
{
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// QLockFile (QSerialPort) writes "pid\napp\nhost\n" and keeps flock() on the file while it holds
// it; UUCP-style lockers (minicom, lockdev) write only a pid and take no flock.
bool lockFileIsHeld(const QString &path)
{
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.isValid())
        return errno != ENOENT; // unreadable: assume it is held rather than take a port away
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return true;
    char buffer[256] = {};
    const ssize_t size = ::read(fd.get(), buffer, sizeof buffer - 1);
    const QList<QByteArray> lines = QByteArray(buffer, size > 0 ? size : 0).split('\n');
    const bool writtenByQLockFile = lines.size() >= 3 && !lines.at(1).isEmpty();
    if (writtenByQLockFile)
        return false; // its holder would still have the flock
    bool isNumber = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
    return isNumber && processIsAlive(pid);
}

} // namespace

bool isDeviceFree(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return false;
    const QString lockName = serialLockFileName(devicePath);
    for (const QString &directory : serialLockDirectories()) {
        const QString path = directory + QLatin1Char('/') + lockName;
        if (QFileInfo::exists(path) && lockFileIsHeld(path))
            return false;
    }

    // O_NONBLOCK: do not wait for carrier; no O_CREAT: only a device that exists.
    const Descriptor fd(
        ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return false;
#ifdef TIOCGEXCL
    int exclusive = 0;
    if (::ioctl(fd.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return false;
#endif
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    return true; // closing the descriptor drops the flock
}

#endif

} // namespace tarvik
