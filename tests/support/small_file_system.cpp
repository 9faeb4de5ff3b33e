/*
 * Provides a temporary folder that Fill can make unwritable, either with a private tmpfs of the
 * given size or with the process-wide RLIMIT_FSIZE. Modes probes once whether mounting works. The
 * constructor creates the folder and mounts when asked, Fill takes the room, Release gives it
 * back, and the destructor releases before unmounting. m_valid, m_full and the saved limit and
 * handler carry the state between these calls.
 */
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

namespace {

const char* const kFiller = "filler";

// Whether this process may mount a tmpfs: tried once on a folder of its own.
bool CanMountTmpfs() {
    // The probe result sits in a function-local static, so the mount is tried only once per
    // process; a 16 KiB mount that succeeds is detached again at once.
    static const bool can = [] {
        QTemporaryDir dir;
        if (!dir.isValid())
            return false;
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=16k") != 0)
            return false;
        ::umount2(path.constData(), MNT_DETACH);
        return true;
    }();
    return can;
}

} // namespace

std::vector<SmallFileSystem::TMode> SmallFileSystem::Modes() {
    std::vector<TMode> modes;
    if (CanMountTmpfs())
        modes.push_back(TMode::Tmpfs);
    modes.push_back(TMode::FileSizeLimit);
    return modes;
}

SmallFileSystem::SmallFileSystem(TMode mode, int kib)
    : m_mode(mode), m_kib(kib),
      m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/vantorel-small-fs-XXXXXX"))) {
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir->errorString());
        return;
    }
    if (m_mode == TMode::Tmpfs) {
        const QByteArray path = QFile::encodeName(m_dir->path());
        // With the default 64 KiB the options read size=64k,mode=0700.
        const QByteArray options = QByteArray("size=") + QByteArray::number(m_kib) + "k,mode=0700";
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.constData()) != 0) {
            m_error = QStringLiteral("cannot mount a tmpfs on %1: %2")
                          .arg(m_dir->path(), QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    m_valid = true;
}

SmallFileSystem::~SmallFileSystem() {
    // Release runs first, so the file-size limit and handler are back before the folder goes; a
    // detached unmount completes even if a file is still open.
    Release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir->path()).constData(), MNT_DETACH);
}

QString SmallFileSystem::What() const {
    return m_mode == TMode::Tmpfs ? QStringLiteral("a %1 KiB tmpfs").arg(m_kib)
                                  : QStringLiteral("a file-size limit of 0 while full");
}

QString SmallFileSystem::Path() const {
    return m_dir->path();
}

QString SmallFileSystem::FilePath(const QString& name) const {
    return m_dir->filePath(name);
}

bool SmallFileSystem::Fill() {
    // An invalid object reports false, and a second Fill while full returns true without changing
    // anything.
    if (!m_valid || m_full)
        return m_full;
    if (m_mode == TMode::FileSizeLimit) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        // The current soft limit and SIGXFSZ handler are saved before either changes so Release
        // can restore both; ignoring SIGXFSZ turns a too-large write into an EFBIG error instead
        // of ending the process.
        m_savedLimit = limit.rlim_cur;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        limit.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::signal(SIGXFSZ, m_savedHandler);
            return false;
        }
        m_full = true;
        return true;
    }
    // Whole blocks first, then single bytes into the last one; bounded by the size.
    const QByteArray path = QFile::encodeName(FilePath(QString::fromLatin1(kFiller)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    // At most kib/4 + 2 blocks of 4096 bytes: for 64 KiB that is 18 writes, two more than fit, so
    // the loop ends at the first failed write.
    const long maxBlocks = m_kib / 4 + 2;
    for (long i = 0; i < maxBlocks; ++i)
        if (::write(fd, block.constData(), static_cast<size_t>(block.size())) <= 0)
            break;
    // Up to 4096 single bytes then take what is left in a partly used last block.
    for (int i = 0; i < 4096; ++i)
        if (::write(fd, "f", 1) != 1)
            break;
    ::close(fd);
    // Full when not even one more byte fits in a new file.
    const QByteArray probe = QFile::encodeName(FilePath(QStringLiteral("probe")));
    const int probeFd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // If the probe file cannot be opened, full stays false.
    bool full = false;
    if (probeFd >= 0) {
        full = ::write(probeFd, "p", 1) != 1;
        ::close(probeFd);
        ::unlink(probe.constData());
    }
    m_full = full;
    return m_full;
}

void SmallFileSystem::Release() {
    // Has no effect unless Fill succeeded, so a repeated call or a call without Fill changes
    // nothing.
    if (!m_full)
        return;
    m_full = false;
    if (m_mode == TMode::FileSizeLimit) {
        rlimit limit{};
        // Only the soft limit is put back; the hard limit read here stays as it is.
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = m_savedLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::signal(SIGXFSZ, m_savedHandler);
        return;
    }
    // On the tmpfs, removing the filler file frees its blocks.
    QFile::remove(FilePath(QString::fromLatin1(kFiller)));
}

} // namespace TestSupport
