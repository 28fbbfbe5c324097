#pragma once

#include "cddrive.h"
#include "regularfile.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct _CdIo; // NOLINT(bugprone-reserved-identifier): libcdio names it so
struct cdrom_drive_s;
struct cdrom_paranoia_s;

/// A drive or disc image reached through libcdio, read through libcdio-paranoia: on a drive it
/// verifies, retries and then skips; on an image it reads straight through. An image is read only
/// while its files are regular files.
class CdioDrive : public CdDrive
{
public:
    enum class Kind { Device, Image };

    CdioDrive(Kind kind, QString path);
    ~CdioDrive() override;

    const Toc &toc() const override { return m_toc; }
    DiscTitles titles() const override { return m_titles; }
    DiscTitles readTitles() override;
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

    bool pollImage();
    bool pollDevice();
    void load();
    void unload();
    /// Whether paranoia is open to read the disc, opening it at the first call.
    bool paranoiaReady();
    bool openParanoia();
    bool readParanoid(int frame, int count, char *buffer);
    /// Whether a failed read may have left `frame` unread.
    bool mayBeUnread(int frame);
    /// Reads `frame` alone, bypassing paranoia: silence when the drive cannot deliver it.
    void readAlone(int frame, char *out);
    /// Whether the image's files are regular files and a CUE sheet means what libcdio plays.
    bool imagePlayable() const;
    /// The image's files: the image itself first, then the file a CUE sheet's audio is read from.
    QList<FileIdentity> stampOf() const;

    Kind m_kind;
    QString m_path;
    QList<FileIdentity> m_stamp;
    Toc m_toc;
    DiscTitles m_titles;
    bool m_canEject = false;
    // Declared in this order so that paranoia goes before the drive it reads, and the drive
    // before the libcdio handle it wraps.
    std::unique_ptr<_CdIo, CdioDeleter> m_cdio;
    std::unique_ptr<cdrom_drive_s, DriveDeleter> m_drive;
    std::unique_ptr<cdrom_paranoia_s, ParanoiaDeleter> m_paranoia;
    bool m_paranoiaFailed = false; ///< paranoia could not be opened on this disc
    int m_paranoiaNext = -1; ///< the frame paranoia reads next, to seek only when needed
    int m_audioEnd = 0; ///< the first frame after the disc's last audio: never read
    std::vector<int> m_failedFrom; ///< where paranoia's recent reads failed, ahead of the reader
};
