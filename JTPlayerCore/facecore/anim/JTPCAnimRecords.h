// The animation records the host hands in: a character's keyed animation,
// the expression templates it names, a clip's place on the timeline, the
// global camera track and the live morph record.
//
// The host builds these in its own memory; the player keeps only pointers
// and the face core reads them for every frame without copying, freeing or
// changing them (the comic-effect keys' default repeat count is the comic
// step's one exception). Fields keep their order and widths; pointers are
// native, so a record holding one is larger in a 64-bit build, and an array
// of templates steps by sizeof. The keys hold no pointers and are
// byte-exact in every build. Times are unsigned milliseconds; the keys of
// every track are sorted by ascending time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/JTPCRecords.h"

// A comic-effect track (defined with the comic-effect records).
struct _JTPCComicTrack;

// The header of every keyed track but the comic-effect tracks. `keys` points
// at keyCount keys of the track's own key record; a count with a null
// pointer means no keys.
struct _JTPCTrack {
    uint32_t keyCount;
    const void* keys;
    uint16_t weight;  // 0 to 255 (255 full); read by the expression and the three move tracks
    uint16_t padding10;
};

// Every key starts with its time.
struct _JTPCExpressionKey {
    uint32_t time;
    int16_t templateIndex;  // index into collection A, or B when flags has 0x2
    uint16_t weight;        // 0 to 255
    uint32_t flags;         // JTPC_EXPRESSION_KEY_...
};

inline constexpr uint32_t JTPC_EXPRESSION_KEY_COLLECTION_B = 0x2;

struct _JTPCHeadMoveKey {
    uint32_t time;
    int16_t x;  // head turns, used in -255 to 255
    int16_t y;
    int16_t z;
    uint16_t padding10;
};

struct _JTPCShoulderMoveKey {
    uint32_t time;
    int16_t values[2];  // first and second shoulder
};

struct _JTPCEyeballMoveKey {
    uint32_t time;
    int16_t values[4];  // eyeball offsets
};

struct _JTPCVisemeKey {
    uint32_t time;
    int16_t viseme;   // 0 to 15, a built-in viseme record
    uint16_t weight;  // 0 to 255
};

struct _JTPCHeadTransformKey {
    uint32_t time;
    uint32_t padding4;
    double transform[4];  // translation x, translation y, scale (1.0 neutral), roll in degrees
    uint8_t unused40[8];  // never read
};

// A character's keyed animation for a clip or for the idle mode. Every
// pointer may be null: the track is absent.
struct _JTPCAnimationData {
    uint16_t comicTrackCount;  // 0 to 4
    uint16_t padding2;
    const _JTPCTrack* expressionTrack;     // _JTPCExpressionKey keys
    const _JTPCTrack* headMoveTrack;       // _JTPCHeadMoveKey keys
    const _JTPCTrack* shoulderMoveTrack;   // _JTPCShoulderMoveKey keys
    const _JTPCTrack* eyeballMoveTrack;    // _JTPCEyeballMoveKey keys
    _JTPCComicTrack* comicTracks;          // comicTrackCount tracks
    const _JTPCTrack* visemeTrack;         // _JTPCVisemeKey keys
    const _JTPCTrack* headTransformTrack;  // _JTPCHeadTransformKey keys
};

// Key-count limits the frame preparation checks.
inline constexpr uint32_t kJTPCMaxExpressionKeys = 65536;  // at most
inline constexpr uint32_t kJTPCTrackKeyLimit = 65536;      // other tracks: fewer than this
inline constexpr uint16_t kJTPCMaxComicTracks = 4;

// A set of expression templates (a clip has two, A and B; the life mode one
// of its own). Single templates, _JTPCExpressionTemplateEx, are records of
// the model, whose presets are made of them. Template indexes outside [0, templateCount) name no template.
struct _JTPCExpressionTemplateCollection {
    uint32_t templateCount;
    const _JTPCExpressionTemplate* templates;
};

// A clip's place on a character's timeline (kept by the player): it covers
// start to start + repeatCount x length.
struct _tmpJTPTrackJTSClipData {
    uint32_t start;   // ms
    uint32_t length;  // one run, ms
    uint32_t repeatCount;
};

// The global camera track: keyCount camera keys (time, x, y, z, zoom,
// angle), sorted by time.
struct _JTPCGlobalCameraTrack {
    uint32_t keyCount;
    const _tmpJTPCCameraDataf* keys;
};

// The live morph record: the host drives one character, or the camera, with
// it; the export routines fill it from a character's state.
struct _JTPCWUMorphData {
    int32_t mode;  // 1: reset the character's per-frame state before applying (visemes kept)
    _JTPCExpressionTemplate liveTemplate;
    uint16_t unused108;
    int16_t liveHeadX;  // added to the frame's head values
    int16_t liveHeadY;
    int16_t liveHeadZ;
    int16_t liveShoulder0;
    int16_t liveShoulder1;
    int16_t liveEyeball[4];
    uint8_t unused128[8];
    double liveMoveX;  // added to the head translation
    double liveMoveY;
    double liveScale;  // multiplies the head scale
    double liveRoll;   // added to the head roll, degrees
    uint8_t unused168[8];
    uint16_t liveStrength;  // 0 to 255 strength of liveTemplate
    uint8_t unused178[6];
    // The camera used when characterIndex is -1 (its time word is not read),
    // and where the camera query of the host's record writes.
    _tmpJTPCCameraDataf camera;
    int32_t characterIndex;  // the character driven; -1: the camera
};

inline constexpr int32_t kJTPCLiveDrivesCamera = -1;
