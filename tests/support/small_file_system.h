#pragma once
// A small file system that a test fills up, to see what a full disk does to a write.
//
// Where the process may mount (root), a tmpfs of its own (64 KiB unless told) on a temporary
// folder: a write fails with ENOSPC once its blocks are taken. Elsewhere, a temporary folder
// where, while it is full, no file of this process may grow: the file-size limit
// (RLIMIT_FSIZE) is 0 and SIGXFSZ ignored, so a write fails with EFBIG, as on a full disk.
// The limit holds for the whole process while Fill() is in effect; output to a pipe or a
// terminal is not affected.
//
// Typical use:
//   for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
//       TestSupport::SmallFileSystem disk(mode);
//       ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
//       SCOPED_TRACE(disk.What().toStdString());
//       ... write the old file to disk.FilePath("hosts.hst") ...
//       ASSERT_TRUE(disk.Fill());
//       ... the write under test fails with a clear error, the old file is whole ...
//   }

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace TestSupport {

class SmallFileSystem {
public:
    enum class TMode {
        Tmpfs,         // a tmpfs mounted for the test
        FileSizeLimit, // the process's file-size limit
    };
    // The modes this process can use: the tmpfs where mounting is permitted, the file-size
    // limit always.
    static std::vector<TMode> Modes();

    explicit SmallFileSystem(TMode mode, int kib = 64);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool IsValid() const { return m_valid; }
    QString ErrorText() const { return m_error; }
    // For the test's trace: which of the two it is.
    QString What() const;
    QString Path() const;
    QString FilePath(const QString& name) const;

    // Takes the room that is left: after it, a write that needs more room fails. (On the
    // tmpfs, a file whose last block is partly used may still grow within it.)
    bool Fill();
    bool IsFull() const { return m_full; }
    // Gives the room back.
    void Release();

private:
    TMode m_mode;
    int m_kib;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_mounted = false;
    bool m_valid = false;
    bool m_full = false;
    QString m_error;
    // The file-size limit and SIGXFSZ's handler before Fill(), restored by Release().
    unsigned long long m_savedLimit = 0;
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace TestSupport
