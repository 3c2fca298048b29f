// The soundtrack: six tracks of sounds below the audio root, handed to the
// sound manager and played through the sound view; the offline mix and the
// idle animation's silent wave.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "JTPlayerObject.h"
#include "JTPlayerStatus.h"
#include "SoundView.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "ZTVector3.h"
#include "ZTWaveAudioData.h"

namespace {

// A view state other than these two counts as neither playing nor pausing.
constexpr int kViewPlaying = 1;
constexpr int kViewPaused = 3;

// Milliseconds of a float duration, truncated; NaN and negatives give 0 and
// what does not fit 32 bits saturates.
uint32_t TruncatedMs(float ms)
{
    // Written as a negated comparison because NaN fails every ordered comparison and so lands here
    // too.
    if (!(ms > 0.0f)) return 0;
    // 2^32 is exact as a float and the next float below it is 4,294,967,040, so whatever passes
    // this test fits the conversion.
    if (ms >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(ms);
}

// The silence of a sample width: 8-bit samples are unsigned.
uint8_t SilenceByte(const WAVEFORMATEX& format) { return format.wBitsPerSample == 8 ? 128 : 0; }

// The kind is checked at run time before the static cast, so a child that is not a node gives null
// in the same way as a missing one.
ZT::CNode* AsNode(ZT::CSpatial* object)
{
    if (object == nullptr || !object->IsKindOf(&ZT::g_CNodeRtti)) return nullptr;
    return static_cast<ZT::CNode*>(object);
}

}  // namespace

// ---- Timeline -------------------------------------------------------------

uint32_t CJTPlayerObject::AddAudio(int track, float startMs, CZTWave* wave, float volume, int repeat,
                                   const ZT::CVector3<float>&)
{
    if (wave == nullptr || m_pAudioRoot == nullptr || track < 0 || track >= kJTPTrackCount) return JTP_E_FAIL;
    // The mixer turns start and volume into frame positions and gains: a
    // value that is not finite has no defined conversion.
    if (!std::isfinite(startMs) || !std::isfinite(volume)) return JTP_E_FAIL;
    // Each track is the child of the audio root at its own index.
    ZT::CNode* node = AsNode(m_pAudioRoot->GetChild(static_cast<uint32_t>(track)).Get());
    if (node == nullptr) return JTP_E_FAIL;
    const float duration = wave->GetDuration();
    // The length of one pass of the wave, whatever the repeat count.
    if (m_bCalibrating == 1) m_nCalibrationLength = TruncatedMs(duration);

    // The wave is converted once and all repeats share the result. A repeat count of 0 or less
    // attaches nothing and still succeeds.
    ZT::CPointer<ZT::CAudioData> data = new (std::nothrow) ZT::CAudioData();
    if (data == nullptr || WaveToAudioData(wave, data).IsFailed()) return JTP_E_FAIL;
    float start = startMs;
    for (int k = 0; k < repeat; ++k) {
        ZT::CPointer<ZT::CAudioInstance> instance = new (std::nothrow) ZT::CAudioInstance();
        if (instance == nullptr) return JTP_E_FAIL;
        instance->SetAudioData(data);
        instance->SetModified(true);
        instance->m_fStart = start;
        instance->m_fVolume = volume;
        if (node->AttachChild(instance).IsFailed()) return JTP_E_FAIL;
        node->SetModified(true);
        instance->SetModified(true);
        // Repeats follow end to start: a 400 ms wave from 1,000 with three repeats starts at
        // 1,000, 1,400 and 1,800.
        start += duration;
    }
    node->SetModified(true);
    // A new sound may overlap one added earlier at any point of the track, so the trims of the
    // whole track are worked out again.
    AudioArrange(node);
    return JTP_OK;
}

uint32_t CJTPlayerObject::SetAudio(CZTWave* wave)
{
    ClearAudio();
    if (wave != nullptr) {
        AddAudio(0, 0.0f, wave, 1.0f, 1, ZT::CVector3<float>(0.0f, 0.0f, 0.0f));
        // AddAudio does not touch the total length and ClearAudio has just set it to 0, so it is
        // set here. A soundtrack built from separate AddAudio calls gets its length through
        // SetTotalMilliSec.
        m_nTotalMs = TruncatedMs(wave->GetDuration());
    }
    return JTP_OK;
}

uint32_t CJTPlayerObject::ClearAudio()
{
    if (m_pAudioRoot == nullptr) return JTP_E_FAIL;
    for (int track = 0; track < kJTPTrackCount; ++track) {
        ZT::CNode* node = AsNode(m_pAudioRoot->GetChild(static_cast<uint32_t>(track)).Get());
        // A missing track is passed over, so the remaining ones are still emptied.
        if (node == nullptr) continue;
        while (node->GetChildCount() > 0) node->DetachChildAt(0);
    }
    // The manager was handed these sounds separately and has to let go of them as well.
    if (m_pSoundManager) m_pSoundManager->RemoveAll();
    m_nTotalMs = 0;
    return JTP_OK;
}

uint32_t CJTPlayerObject::ProcessAudio()
{
    if (m_pAudioRoot == nullptr || m_pSoundManager == nullptr) return JTP_E_FAIL;
    // Emptied first so that a second call does not hand over the same tracks twice. Changes made
    // by AddAudio reach the manager through this call.
    m_pSoundManager->RemoveAll();
    return m_pSoundManager->AddObject(m_pAudioRoot.Get()).IsFailed() ? JTP_E_FAIL : JTP_OK;
}

uint32_t CJTPlayerObject::SetTotalMilliSec(uint32_t ms)
{
    m_nTotalMs = ms;
    return JTP_OK;
}

uint32_t CJTPlayerObject::GetTotalMillisec() { return m_nTotalMs; }

bool CJTPlayerObject::IsInstanceEarlier(ZT::CAudioInstance* a, ZT::CAudioInstance* b)
{
    // A strict comparison, as std::sort requires; it also needs starts that are not NaN, which
    // AddAudio guarantees. Sounds with equal starts may end up in either order.
    return a->m_fStart < b->m_fStart;
}

uint32_t CJTPlayerObject::AudioArrange(ZT::CNode* track)
{
    if (track == nullptr) return JTP_OK;
    std::vector<ZT::CAudioInstance*> sounds;
    try {
        std::vector<ZT::CBase*> found;
        track->GetAllObjectsByNameRtti(found, nullptr, &ZT::g_CAudioInstanceRtti, false);
        for (ZT::CBase* object : found)
            if (object->IsKindOf(&ZT::g_CAudioInstanceRtti)) sounds.push_back(static_cast<ZT::CAudioInstance*>(object));
    } catch (...) {
        return JTP_E_FAIL;
    }
    // Only the trims change: the children keep the order they were added in.
    std::sort(sounds.begin(), sounds.end(), IsInstanceEarlier);
    // Written as i + 1 < size because size() - 1 would wrap round on an empty track.
    for (size_t i = 0; i + 1 < sounds.size(); ++i) {
        ZT::CAudioInstance* p = sounds[i];
        ZT::CAudioInstance* q = sounds[i + 1];
        p->m_fTailTrim = 0.0f;
        // Clearing the later sound too resets the last one of the track, which never takes the
        // place of p.
        q->m_fTailTrim = 0.0f;
        if (p->GetAudioData() == nullptr || q->GetAudioData() == nullptr) continue;
        const float pEnd = p->m_fStart + p->GetAudioData()->GetLength();
        const float qLength = q->GetAudioData()->GetLength();
        if (pEnd > q->m_fStart) {
            // The overlap kept for a crossfade is the shorter of the two fades, and at most 30% of
            // the later sound. A sound from 0 to 5,000 with a fade-out of 500, followed at 4,000
            // by one of length 2,000 with a fade-in of 800, keeps min(500, 800, 600) = 500, ends
            // at 4,500 and is trimmed by 500.
            const float overlap = std::min(std::min(p->m_fFadeOut, q->m_fFadeIn), 0.3f * qLength);
            // Never later than the sound's own end, so the trim cannot become negative.
            const float end = std::min(q->m_fStart + overlap, pEnd);
            p->m_fTailTrim = pEnd - end;
        }
    }
    return JTP_OK;
}

// ---- Playback -------------------------------------------------------------

void CJTPlayerObject::ResetLifeClocks()
{
    // Play and Stop both pass through here, so no start tick from an earlier run carries over,
    // neither the player's nor a character's.
    m_dwLifeStartTick = 0;
    for (CJTPlayerDataMember* member : m_Characters) member->m_dwLifeStartTick = 0;
}

uint32_t CJTPlayerObject::Play()
{
    if (m_pSoundView == nullptr) return JTP_OK;
    ResetLifeClocks();
    // Play on a running view starts over from the beginning of the range.
    if (m_pSoundView->GetState() == kViewPlaying) m_pSoundView->Stop();
    const uint32_t length = m_nEndMs - m_nStartMs;
    // Has to be caught before the range is set, where a length of 0 means without end. A start of
    // 5,000 and an end of 3,000 wraps to 4,294,965,296 and gets past this test on its way to the
    // next one.
    if (length == 0) return Stop();
    // An end before the start would wrap to a length of nearly 2^32 ms, more
    // frames than the engine counts: it is played as a range without end.
    const float playLength = m_nEndMs < m_nStartMs ? 0.0f : static_cast<float>(length);
    m_pSoundView->SetPlayRange(static_cast<float>(m_nStartMs), playLength);
    m_pSoundView->Play();
    return JTP_OK;
}

uint32_t CJTPlayerObject::Pause()
{
    if (m_pSoundView) m_pSoundView->Pause();
    return JTP_OK;
}

uint32_t CJTPlayerObject::Stop()
{
    if (m_pSoundView == nullptr) return JTP_OK;
    ResetLifeClocks();
    m_pSoundView->Stop();
    if (m_nSlowDown != 1) {
        // Set before the restart, which reads this field to configure the view.
        m_nSlowDown = 1;
        RestartAudioEngine();
    }
    // Covers a view whose own factor differs although the player's was already 1, or one whose
    // restart did not get as far as setting it.
    if (m_pSoundView->GetProperty(SoundViewSlowDown) != 1) m_pSoundView->SetProperty(SoundViewSlowDown, 1);
    return JTP_OK;
}

bool CJTPlayerObject::IsPlaying() { return m_pSoundView != nullptr && m_pSoundView->GetState() == kViewPlaying; }

bool CJTPlayerObject::IsPausing() { return m_pSoundView != nullptr && m_pSoundView->GetState() == kViewPaused; }

uint32_t CJTPlayerObject::GetPosition()
{
    if (m_pSoundView == nullptr) return 0;
    unsigned long ms = 0;
    // A failed query gives 0, the same answer as having no view.
    if (m_pSoundView->GetPosition(&ms).IsFailed()) return 0;
    return static_cast<uint32_t>(ms);
}

uint32_t CJTPlayerObject::RestartAudioEngine()
{
    if (m_pSoundView == nullptr) return JTP_E_FAIL;
    // The factor is set between Close and Prepare, so the view is prepared with the new value. A
    // failing step ends the sequence there.
    if (m_pSoundView->Close().IsFailed()) return JTP_E_FAIL;
    if (m_pSoundView->SetProperty(SoundViewSlowDown, static_cast<unsigned long>(m_nSlowDown)).IsFailed())
        return JTP_E_FAIL;
    if (m_pSoundView->Prepare(0, 0).IsFailed()) return JTP_E_FAIL;
    return JTP_OK;
}

// ---- Offline and idle sound -----------------------------------------------

uint32_t CJTPlayerObject::GetPlayerWave(CZTWave& wave, float startFraction, float endFraction, WAVEFORMATEX* format,
                                        ZT::CProgress* progress)
{
    // Checked before anything changes: a reversed or out-of-range pair would
    // give a negative length, whose frame count has no defined conversion.
    if (!(startFraction >= 0.0f && startFraction <= endFraction && endFraction <= 1.0f)) return JTP_E_FAIL;
    if (format == nullptr || m_pSoundManager == nullptr || m_pSoundView == nullptr) return JTP_E_FAIL;
    if (wave.SetFormat(format) == 0) return JTP_E_FAIL;

    WAVEFORMATEX saved{};
    if (m_pSoundManager->GetFormat(&saved).IsFailed()) return JTP_E_FAIL;
    // Puts the manager back into its own format, with every sound converted
    // to it again; false when a step fails.
    auto restore = [&]() {
        bool ok = m_pSoundManager->SetFormat(&saved).IsSucceeded();
        // The call stands before the && so that it runs even when the step before it failed; the
        // same holds for the next line.
        ok = m_pSoundManager->RemoveAll().IsSucceeded() && ok;
        return m_pSoundManager->AddObject(m_pAudioRoot.Get()).IsSucceeded() && ok;
    };
    auto fail = [&]() {
        // The outcome of restoring is ignored here, since the call reports failure either way.
        restore();
        return JTP_E_FAIL;
    };

    // The named fields are copied one by one and cbSize stays 0, so extra format data behind the
    // caller's structure is not carried along.
    WAVEFORMATEX mix{};
    mix.wFormatTag = format->wFormatTag;
    mix.nChannels = format->nChannels;
    mix.nSamplesPerSec = format->nSamplesPerSec;
    mix.nAvgBytesPerSec = format->nAvgBytesPerSec;
    mix.nBlockAlign = format->nBlockAlign;
    mix.wBitsPerSample = format->wBitsPerSample;
    // The sounds are taken out and added again after the format change because adding is what
    // converts them to it.
    if (m_pSoundManager->SetFormat(&mix).IsFailed() || m_pSoundManager->RemoveAll().IsFailed()
        || m_pSoundManager->AddObject(m_pAudioRoot.Get()).IsFailed())
        return fail();

    const float total = static_cast<float>(m_nTotalMs);
    // Fractions of the total length: with 10,000 ms, 0.25 to 0.75 mixes 5,000 ms starting at
    // 2,500.
    const float start = startFraction * total;
    const float end = endFraction * total;
    const unsigned long size = m_pSoundView->GetRenderSize(end - start);
    // Matters where unsigned long has 64 bits, since the wave takes a 32-bit length.
    if (size > 0xFFFFFFFFul) return fail();
    const uint32_t bytes = static_cast<uint32_t>(size);
    if (wave.Allocate(bytes) == 0) return fail();
    wave.SetDataLength(bytes);
    unsigned char* data = wave.Lock();
    if (data == nullptr && bytes != 0) return fail();
    // Silence first, so a part the mix does not write is not left as uninitialised memory.
    if (bytes != 0) std::memset(data, SilenceByte(mix), bytes);
    unsigned long rendered = bytes;
    const bool mixed = m_pSoundView->RenderToBuffer(data, &rendered, start, end - start, progress).IsSucceeded();
    // Unlocked before the result is looked at, so a failed mix does not leave the wave locked.
    wave.Unlock(data);
    if (!mixed) return fail();
    return restore() ? JTP_OK : JTP_E_FAIL;
}

uint32_t CJTPlayerObject::CreateLifeAnimationWave()
{
    if (m_pSoundView == nullptr || m_pSoundManager == nullptr) return JTP_E_FAIL;
    WAVEFORMATEX managerFormat{};
    if (m_pSoundManager->GetFormat(&managerFormat).IsFailed()) return JTP_E_FAIL;
    uint32_t longest = 0;
    // With no characters the longest period stays 0 and the wave comes out empty but valid.
    for (const CJTPlayerDataMember* member : m_Characters) longest = std::max(longest, member->m_nLifePeriod);
    // Milliseconds to bytes: 2,000 ms at 176,400 bytes per second gives 352,800.
    const float length = static_cast<float>(longest) / 1000.0f * static_cast<float>(managerFormat.nAvgBytesPerSec);
    // Tested before the conversion, which is undefined for a float outside the range of the
    // integer.
    if (!(length < 4294967296.0f)) return JTP_E_FAIL;
    const uint32_t bytes = static_cast<uint32_t>(length);

    WAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = managerFormat.nChannels;
    format.nSamplesPerSec = managerFormat.nSamplesPerSec;
    format.nAvgBytesPerSec = managerFormat.nAvgBytesPerSec;
    format.nBlockAlign = managerFormat.nBlockAlign;
    format.wBitsPerSample = managerFormat.wBitsPerSample;
    format.cbSize = 18;
    // Owned here until the end, so each early return frees the unfinished wave.
    std::unique_ptr<CZTWave> wave(new (std::nothrow) CZTWave(0));
    if (wave == nullptr || wave->SetFormat(&format) == 0 || wave->Allocate(bytes) == 0) return JTP_E_FAIL;
    wave->SetDataLength(bytes);
    if (bytes != 0) {
        unsigned char* data = wave->Lock();
        if (data == nullptr) return JTP_E_FAIL;
        std::memset(data, SilenceByte(format), bytes);
        wave->Unlock(data);
    }
    // The old wave goes only once the new one is complete; a failure above leaves it in use.
    if (m_pLifeWave) {
        m_pLifeWave->FreeData();
        delete m_pLifeWave;
    }
    // Ownership passes to the player, which deletes this wave when the next one replaces it.
    m_pLifeWave = wave.release();
    return JTP_OK;
}
