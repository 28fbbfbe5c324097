#pragma once

#include "cddrive.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

struct _CdIo;
struct cdrom_drive_s;
struct cdrom_paranoia_s;

/// A drive or disc image reached through libcdio. Drives are read through libcdio-paranoia,
/// which verifies and retries; images are read directly.
class CdioDrive : public CdDrive
{
public:
    enum class Kind { Device, Image };

    CdioDrive(Kind kind, QString path);
    ~CdioDrive() override;

    const Toc &toc() const override { return m_toc; }
    bool poll() override;
    bool readAudio(int frame, int count, char *buffer) override;
    bool canEject() const override;
    bool eject() override;

private:
    struct CdioDeleter
    {
        void operator()(_CdIo *cdio) const;
    };
    struct ParanoiaDeleter
    {
        void operator()(cdrom_paranoia_s *paranoia) const;
    };
    struct DriveDeleter
    {
        void operator()(cdrom_drive_s *drive) const;
    };

    /// An image file's identity, to see it appear, change or vanish.
    struct FileStamp
    {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };

    bool pollImage();
    bool pollDevice();
    void load();
    void unload();
    bool readDirect(int frame, int count, char *buffer);
    bool readParanoid(int frame, int count, char *buffer);
    /// The image's files: the image itself first, then the file a CUE sheet's audio is read from.
    QList<FileStamp> stampOf() const;

    Kind m_kind;
    QString m_path;
    QList<FileStamp> m_stamp;
    Toc m_toc;
    bool m_canEject = false;
    // Declared in this order so that paranoia goes before the drive it reads, and the drive
    // before the libcdio handle it wraps.
    std::unique_ptr<_CdIo, CdioDeleter> m_cdio;
    std::unique_ptr<cdrom_drive_s, DriveDeleter> m_drive;
    std::unique_ptr<cdrom_paranoia_s, ParanoiaDeleter> m_paranoia;
    int m_paranoiaNext = -1; ///< the frame paranoia reads next, to seek only when needed
};
