// The player's lifecycle: construction, start-up of the scheduler, the global
// area, the characters and the audio engine, and teardown.
#include "JTPlayerObject.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "JTPOSoundEvent.h"
#include "JTPlayerStatus.h"
#include "JTPlayerTaskArena.h"
#include "SoundView.h"
#include "ZTNode.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "model/JTPCCoreAPI.h"

namespace {

constexpr size_t kGlobalAreaBytes = sizeof(_JTPCGlobalArea);
static_assert(kGlobalAreaBytes == 208);
// calloc aligns for any fundamental type; the areas hold nothing stricter.
static_assert(alignof(_JTPCWorkingArea) <= alignof(std::max_align_t));
static_assert(alignof(_JTPCGlobalArea) <= alignof(std::max_align_t));

// The built-in model's neutral preset (its index among the four presets).
constexpr int kNeutralPreset = 1;

// The statuses left in an area that is about to be freed.
constexpr int16_t kStatusTexturesReleased = 101;
constexpr int16_t kStatusTexturesNotReleased = -103;

// The sound manager's format: PCM mono 22,050 Hz 16-bit.
constexpr WAVEFORMATEX kPlayerFormat = {1, 1, 22050, 44100, 2, 16, 0};

constexpr unsigned long kSamplesPerBuffer = 11025;
constexpr unsigned long kPrimedBuffers = 2;
constexpr unsigned long kBufferCount = 6;
constexpr unsigned long kVoicesPerBuffer = 6;

}  // namespace

// ---- One character --------------------------------------------------------

CJTPlayerDataMember::CJTPlayerDataMember()
    : m_pWorkingArea(nullptr),
      m_pControlPoint(nullptr),
      m_ImageSetting{},
      m_pLifeAnimation(nullptr),
      m_nLifePeriod(0),
      m_pLifeExpressions(nullptr),
      m_MouthImage{},
      m_MouthPixels{},
      m_Calibration{},
      m_nCurrentClip(-1),
      m_nClipLength(0),
      m_pCurAnimation(nullptr),
      m_pCurExpressionsA(nullptr),
      m_pCurExpressionsB(nullptr),
      m_pCurComicA(nullptr),
      m_pCurComicB(nullptr),
      m_pCurLiveMorph(nullptr),
      m_Stamps{},
      m_nInitMouthA(0),
      m_nInitMouthB(0),
      m_bCloseMouth(0),
      m_NeutralTemplate{},
      m_dwLifeStartTick(0)
{
    // The copy is written through only before a frame; the fields not set
    // by the constructor (copy of the control points) are written before they
    // are read.
    if (const _JTPCExpressionTemplateEx* neutral = JTPCGetPresetTemplate(kNeutralPreset)) m_NeutralTemplate = *neutral;
}

CJTPlayerDataMember::~CJTPlayerDataMember() { std::free(m_pWorkingArea); }

uint32_t CJTPlayerDataMember::InitWorkingMemory()
{
    const size_t bytes = CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize();
    void* block = m_pWorkingArea;
    if (block == nullptr) {
        block = std::calloc(1, bytes);
        if (block == nullptr) return JTP_E_FAIL;
    }
    std::memset(block, 0xFF, bytes);
    m_pWorkingArea = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block);
    return CJTPlayerCoreAPI::JTPCInit(m_pWorkingArea) != 0 ? JTP_E_FAIL : JTP_OK;
}

// ---- The player -----------------------------------------------------------

CJTPlayerObject::CJTPlayerObject()
    : m_nProp34(1),
      m_ImageSetting{},
      m_pLifeWave(nullptr),
      m_pLiveMorphData(nullptr),
      m_PreviewCamera{0, 0.0, 0.0, 0.0, 1.0f, 0.0},
      m_pGlobalCameraTrack(nullptr),
      m_nPlayState(0),
      m_nSlowDown(1),
      m_nReserved1(1),
      m_pSoundManager(nullptr),
      m_pSoundView(nullptr),
      m_nTotalMs(0),
      m_pSoundEvent(nullptr),
      m_bRenderSuspended(0),
      m_dwLifeStartTick(0),
      m_nReserved2(0),
      m_bCalibrating(0),
      m_nCalibrationChar(-1),
      m_nFps(30),
      m_bPreviewPending(0),
      m_nPreviewMode(0),
      m_nProp25(0),
      m_nEndMs(0),
      m_nStartMs(0),
      m_nRenderTime(0),
      m_nCalibrationLength(0),
      m_bForceRender(0),
      m_nReserved3(0),
      m_nTextureSize(4096),
      m_nLifeClockMode(0),
      m_pGlobalArea(nullptr),
      m_pEventInterface(nullptr),
      m_pTargetImage(nullptr),
      m_nReserved4(0),
      m_dReserved5(0.0),
      m_pTaskScheduler(nullptr),
      m_nFrameViewState(0)
{}

CJTPlayerObject::~CJTPlayerObject()
{
    if (m_pLifeWave) {
        m_pLifeWave->FreeData();
        delete m_pLifeWave;
    }
    // Whatever Finalize has not released. The textures would need the
    // host's context, which need not be current here: they are left to it.
    for (CJTPlayerDataMember* member : m_Characters) delete member;
    m_Characters.clear();
    std::free(m_pGlobalArea);
    m_pGlobalArea = nullptr;
    // A view that refuses to let go of its sink or to close is deleted all
    // the same: its destructor stops the device and its thread.
    ReleaseAudioEngine();
    delete m_pSoundView;
    m_pSoundView = nullptr;
    delete m_pSoundEvent;
    m_pSoundEvent = nullptr;
    m_pAudioRoot = nullptr;
    delete m_pTaskScheduler;
    m_pTaskScheduler = nullptr;
}

uint32_t CJTPlayerObject::Initialize()
{
    if (m_pTaskScheduler == nullptr) {
        m_pTaskScheduler = new (std::nothrow) CJTPTaskArena();
        if (m_pTaskScheduler == nullptr) return JTP_E_FAIL;
    }
    if (m_pGlobalArea == nullptr) {
        m_pGlobalArea = static_cast<_JTPCGlobalArea*>(std::calloc(1, kGlobalAreaBytes));
        if (m_pGlobalArea == nullptr) return JTP_E_FAIL;
    }
    std::memset(m_pGlobalArea, 0, kGlobalAreaBytes);
    NewWorkArea();
    return InitAudioEngine();
}

uint32_t CJTPlayerObject::InitAudioEngine()
{
    if (InitSoundEngine(0).IsFailed()) return JTP_E_FAIL;
    // A manager or view that exists already (a repeated start-up) is kept
    // rather than lost.
    if (m_pSoundManager == nullptr) m_pSoundManager = CreateSoundManager();
    if (m_pSoundView == nullptr) m_pSoundView = CreateSoundView();
    if (m_pSoundManager == nullptr || m_pSoundView == nullptr) return JTP_E_FAIL;
    m_pSoundManager->SetFormat(&kPlayerFormat);

    const struct {
        unsigned id;
        unsigned long value;
    } properties[] = {
        {SoundViewBufferFrames, kSamplesPerBuffer},
        {SoundViewPrimedBuffers, kPrimedBuffers},
        {SoundViewBufferCount, kBufferCount},
        {SoundViewVoiceLimit, kVoicesPerBuffer},
        {SoundViewSlowDown, static_cast<unsigned long>(m_nSlowDown)},
    };
    for (const auto& property : properties)
        if (m_pSoundView->SetProperty(property.id, property.value).IsFailed()) return JTP_E_FAIL;
    if (m_pSoundView->Prepare(0, 0).IsFailed()) return JTP_E_FAIL;
    if (m_pSoundView->SetManager(m_pSoundManager).IsFailed()) return JTP_E_FAIL;

    if (m_pSoundEvent == nullptr) {
        m_pSoundEvent = new (std::nothrow) CJTPOSoundEvent(this);
        if (m_pSoundEvent == nullptr) return JTP_E_FAIL;
        m_pSoundView->SetEventSink(m_pSoundEvent);
    }

    ZT::CPointer<ZT::CNode> root = new (std::nothrow) ZT::CNode();
    if (root == nullptr) return JTP_E_FAIL;
    m_pAudioRoot = root;
    for (int track = 0; track < kJTPTrackCount; ++track) {
        // The root's reference is the only one once the local one goes.
        ZT::CPointer<ZT::CNode> node = new (std::nothrow) ZT::CNode();
        if (node == nullptr || m_pAudioRoot->AttachChild(node).IsFailed()) return JTP_E_FAIL;
    }
    return JTP_OK;
}

uint32_t CJTPlayerObject::NewWorkArea()
{
    auto* member = new (std::nothrow) CJTPlayerDataMember();
    if (member == nullptr) return JTP_E_FAIL;
    member->InitWorkingMemory();
    // Without its block the member cannot hold the global area's pointer:
    // it is not appended.
    if (member->m_pWorkingArea == nullptr) {
        delete member;
        return JTP_E_FAIL;
    }
    member->m_pWorkingArea->globalArea = m_pGlobalArea;
    try {
        m_Characters.push_back(member);
    } catch (...) {
        delete member;
        return JTP_E_FAIL;
    }
    member->m_pWorkingArea->glDrawing = 0;
    return JTP_OK;
}

void CJTPlayerObject::ReleaseCharacter(CJTPlayerDataMember* member)
{
    if (member->m_pWorkingArea) {
        const int16_t released = CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(member->m_pWorkingArea);
        member->m_pWorkingArea->status = released == 0 ? kStatusTexturesReleased : kStatusTexturesNotReleased;
    }
    delete member;
}

uint32_t CJTPlayerObject::SetNumOfChar(unsigned int n)
{
    for (CJTPlayerDataMember* member : m_Characters) ReleaseCharacter(member);
    m_Characters.clear();
    for (unsigned int i = 0; i < n; ++i)
        if (NewWorkArea() != JTP_OK) return JTP_E_FAIL;
    // The last character is drawn first, so it clears the frame and draws
    // the backdrop.
    if (!m_Characters.empty()) m_Characters.back()->m_pWorkingArea->glDrawing = 1;
    return JTP_OK;
}

unsigned int CJTPlayerObject::GetNumberOfChar() { return static_cast<unsigned int>(m_Characters.size()); }

uint32_t CJTPlayerObject::RegistEventInterface(CJTPOEventInterface* eventInterface)
{
    m_pEventInterface = eventInterface;
    return JTP_OK;
}

CJTPOEventInterface* CJTPlayerObject::GetEventInterface() { return m_pEventInterface; }

uint32_t CJTPlayerObject::ReleaseAudioEngine()
{
    if (m_pSoundManager) {
        if (m_pAudioRoot) m_pSoundManager->RemoveObject(m_pAudioRoot.Get());
        m_pSoundManager->RemoveAll();
        delete m_pSoundManager;
        m_pSoundManager = nullptr;
    }
    if (m_pSoundView) {
        if (m_pSoundView->SetEventSink(nullptr).IsFailed()) return JTP_E_FAIL;
        if (m_pSoundView->Close().IsFailed()) return JTP_E_FAIL;
        delete m_pSoundView;
        m_pSoundView = nullptr;
    }
    delete m_pSoundEvent;
    m_pSoundEvent = nullptr;
    m_pAudioRoot = nullptr;
    return JTP_OK;
}

uint32_t CJTPlayerObject::Finalize()
{
    m_bRenderSuspended = 1;
    for (CJTPlayerDataMember* member : m_Characters) ReleaseCharacter(member);
    m_Characters.clear();
    std::free(m_pGlobalArea);
    m_pGlobalArea = nullptr;
    if (ReleaseAudioEngine() != JTP_OK) return JTP_E_FAIL;
    delete m_pTaskScheduler;
    m_pTaskScheduler = nullptr;
    return JTP_OK;
}

void CJTPlayerObject::DebugString(const wchar_t*) {}

void CJTPlayerObject::PlaybackProcess(unsigned int, unsigned int, int32_t) {}

CJTPlayerDataMember* CJTPlayerObject::Character(int64_t index) const
{
    if (index < 0 || static_cast<uint64_t>(index) >= m_Characters.size()) return nullptr;
    return m_Characters[static_cast<size_t>(index)];
}
