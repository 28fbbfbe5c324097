#include "fakedrive.h"

#include "fakedisc.h"

#include <cstring>

FakeDrive::FakeDrive(std::shared_ptr<FakeDisc> disc)
    : m_disc(std::move(disc))
{
    m_disc->holdOpen();
    m_toc = m_disc->toc(&m_generation);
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

bool FakeDrive::readAudio(int frame, int count, char *buffer)
{
    m_disc->holdRead(frame, count);
    const bool sameDisc = m_disc->generation() == m_generation;
    bool anyRead = false;
    for (int at = frame; at < frame + count; ++at, buffer += BytesPerFrame) {
        const bool readable = sameDisc && at >= 0 && at < m_toc.leadOut && m_disc->isReadable(at);
        if (readable)
            fillFakeFrame(at, buffer);
        else
            std::memset(buffer, 0, BytesPerFrame);
        anyRead = anyRead || readable;
    }
    return anyRead;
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
    m_toc = m_disc->toc(&m_generation);
    return true;
}
