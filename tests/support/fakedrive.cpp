// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakedrive.h"

#include "fakedisc.h"

#include <cstring>

namespace {
// Soft damage: every tenth sample, from the fourth; none at a frame's edge.
constexpr int DamagedSample = 3;
// In a frame of 2352 bytes, or 588 samples, this damages samples 3, 13, 23 and so on up to 583.
constexpr int DamageSpacing = 10;
} // namespace

FakeDrive::FakeDrive(std::shared_ptr<FakeDisc> disc)
    : m_disc(std::move(disc))
{
    // Waits before looking, so a disc changed during the hold is the one this handle opens on.
    m_disc->holdOpen();
    m_toc = m_disc->toc(&m_generation);
    m_model = m_disc->driveModel();
}

bool FakeDrive::poll()
{
    m_disc->holdPoll();
    int generation = 0;
    Toc toc = m_disc->toc(&generation);
    if (generation == m_generation)
        return false;
    m_toc = std::move(toc);
    m_generation = generation;
    return true;
}

CdDrive::ReadResult FakeDrive::readAudio(int frame, int count, char *buffer, quint8 *errors)
{
    m_disc->holdRead(frame, count);
    // Cleared before any check, so a read that fails leaves silence and no error flags.
    std::memset(buffer, 0, size_t(count) * BytesPerFrame);
    if (errors)
        std::memset(errors, 0, size_t(count) * C2BytesPerFrame);
    // Checked after the hold, so a disc changed while the read was waiting gives no disc.
    if (m_disc->generation() != m_generation || m_toc.isEmpty())
        return ReadResult::NoDisc;
    // The whole range is checked before any frame is filled or counted as read. The lead-out
    // itself is already out of range.
    for (int at = frame; at < frame + count; ++at) {
        if (at < 0 || at >= m_toc.leadOut || !m_disc->isReadable(at))
            return ReadResult::Unreadable;
    }
    const bool flagging = errors && m_disc->reportsErrors();
    for (int at = frame; at < frame + count; ++at, buffer += BytesPerFrame) {
        fillFakeFrame(at, buffer);
        // Called once for each frame, flagged or not, because the call itself uses up one of the
        // damaged reads.
        if (!m_disc->readDamaged(at))
            continue;
        quint8 *flags = flagging ? errors + qsizetype(at - frame) * C2BytesPerFrame : nullptr;
        for (int sample = DamagedSample; sample < BytesPerFrame / 4; sample += DamageSpacing) {
            for (int byte = sample * 4; byte < sample * 4 + 4; ++byte) {
                buffer[byte] = char(buffer[byte] ^ 0x5a);
                // One bit stands for one byte, highest bit first: sample 3 covers bytes 12 to 15,
                // which set the low four bits of flags[1].
                if (flags)
                    flags[byte / 8] |= quint8(0x80U >> (byte % 8));
            }
        }
    }
    return ReadResult::Read;
}

bool FakeDrive::reportsErrors() const
{
    return m_disc->reportsErrors();
}

bool FakeDrive::canEject() const
{
    return m_disc->canEject();
}

bool FakeDrive::eject()
{
    if (!m_disc->canEject())
        return false;
    m_disc->remove();
    // Takes over the new change count as well, so the next poll() does not report this handle's
    // own eject as a change.
    m_toc = m_disc->toc(&m_generation);
    return true;
}
