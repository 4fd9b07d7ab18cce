#include "link/device_probe.h"

#include "link/system_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace tarvik::link {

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

namespace {

PortProbe missingDevice(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return PortProbe::refused(QStringLiteral("No port name was given"));
    return PortProbe::refused(devicePath + QStringLiteral(" does not exist"));
}

} // namespace

// The common first-day problem: serial devices belong to a group (dialout on Debian) that a new
// user is not in. Name that group when joining it would help; otherwise show who may open it.
QString permissionDeniedText(const QString &devicePath, const DeviceRights &rights)
{
    const QString denied = QStringLiteral("Permission denied for ") + devicePath;
    const unsigned groupReadWrite = 060;
    if ((rights.mode & groupReadWrite) == groupReadWrite && !rights.processInGroup) {
        if (rights.userListedInGroup)
            return denied + QStringLiteral(": your user joined the group '%1' after this login; log in again")
                                .arg(rights.group);
        return denied +
               QStringLiteral(": add your user to the group '%1' and log in again").arg(rights.group);
    }
    return denied + QStringLiteral(" (owner '%1', group '%2', mode %3)")
                        .arg(rights.owner, rights.group,
                             QStringLiteral("%1").arg(rights.mode & 07777, 4, 8, QLatin1Char('0')));
}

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

// getgrgid_r and getpwuid_r want a buffer of a size the system suggests.
std::vector<char> nameBuffer(int sizeQuery)
{
    const long suggested = ::sysconf(sizeQuery);
    return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer = nameBuffer(_SC_GETGR_R_SIZE_MAX);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

QString userName(uid_t uid)
{
    std::vector<char> buffer = nameBuffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

bool processHasGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count <= 0 || ::getgroups(count, groups.data()) < 0)
        return false;
    for (const gid_t each : groups) {
        if (each == gid)
            return true;
    }
    return false;
}

// Whether the group database lists the user as a member: joined, but not yet in this login.
bool userIsListedInGroup(uid_t uid, gid_t gid)
{
    const QByteArray user = userName(uid).toLocal8Bit();
    std::vector<char> buffer = nameBuffer(_SC_GETGR_R_SIZE_MAX);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (user == *member)
            return true;
    }
    return false;
}

// Gathers the device's rights for the wording of the refusal.
QString permissionDeniedFor(const QString &devicePath)
{
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0)
        return QStringLiteral("Permission denied for ") + devicePath;
    DeviceRights rights;
    rights.owner = userName(info.st_uid);
    rights.group = groupName(info.st_gid);
    rights.mode = info.st_mode & 07777;
    rights.processInGroup = processHasGroup(info.st_gid);
    rights.userListedInGroup = userIsListedInGroup(::geteuid(), info.st_gid);
    return permissionDeniedText(devicePath, rights);
}

PortProbe refusedOpen(const QString &devicePath, int code)
{
    switch (code) {
    case EBUSY: // exclusive mode (TIOCEXCL) as seen by a user without the override right
        return PortProbe::held();
    case EACCES:
    case EPERM: return PortProbe::refused(permissionDeniedFor(devicePath));
    case ENOENT:
    case ENOTDIR: return missingDevice(devicePath);
    default:
        return PortProbe::refused(
            QStringLiteral("Cannot open %1: %2").arg(devicePath, systemErrorText(code)));
    }
}

} // namespace

PortProbe probeDevice(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return missingDevice(devicePath);
    // A missing device is told as such before any stale lock file can make it look held.
    struct stat info {};
    if (::stat(QFile::encodeName(devicePath).constData(), &info) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return missingDevice(devicePath);

    const QString lockName = serialLockFileName(devicePath);
    for (const QString &directory : serialLockDirectories()) {
        const QString path = directory + QLatin1Char('/') + lockName;
        if (QFileInfo::exists(path) && lockFileIsHeld(path))
            return PortProbe::held();
    }

    // O_NONBLOCK: do not wait for carrier; no O_CREAT: only a device that exists.
    const Descriptor fd(
        ::open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return refusedOpen(devicePath, errno);
#ifdef TIOCGEXCL
    int exclusive = 0;
    if (::ioctl(fd.get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return PortProbe::held();
#endif
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return PortProbe::held();
    return PortProbe::freePort(); // closing the descriptor drops the flock
}

} // namespace tarvik::link
