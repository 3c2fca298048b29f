// The host's comic-effect records: the effect collections, their layer
// tracks, keys and sprite pictures, the comic tracks of an animation, and the
// stamp collection through which the face core tells the player which
// picture each comic slot shows.
//
// The host builds these records in its own memory; the face core only reads
// them (the stamp collection's `index` and `useSetB` are the one thing it
// writes). Fields keep their order and widths; pointers are native, so the
// records holding pointers are larger than their 32-bit form, whose byte
// offsets tests/layout checks under -m32. The pointer-free keys are
// byte-exact in every build.
//
// Counts and indices in these records come from the host. An index outside
// its real array means "none" and is never read; a count with a null array
// means no entries.
#pragma once

#include <cstdint>

struct _ZTImage;

inline constexpr int kJTPCComicEffectLimit = 256;     // effect indexes a slot can hold
inline constexpr uint16_t kJTPCComicEndless = 0xFFFF;  // repeatCount of an effect that never ends

// One key of a layer track: where the layer's box lies, how opaque it is and
// which frame list of the effect's picture it plays, at a time of the run.
// Sizes and offsets are in 1/256 of a face measure.
struct _JTPCComicLayerKey {
    uint16_t time;           // milliseconds from the start of the run
    uint8_t frameList;       // frame list of the effect's stamp picture
    uint8_t opacity;         // 0 to 255
    uint8_t widthMeasure;    // face measure of the width, 0 to 14
    uint8_t heightMeasure;   // face measure of the height
    uint8_t anchor;          // anchor point and follow flags
    uint8_t align;           // which point of the box sits on the anchor, 0 to 8
    uint8_t xMeasure;        // face measure of the x offset
    uint8_t yMeasure;        // face measure of the y offset
    uint16_t unused10;
    uint16_t width;          // at most 1,023
    uint16_t height;         // at most 1,023
    int16_t xOffset;         // -1,023 to 1,023
    int16_t yOffset;         // -1,023 to 1,023; positive moves the box down
};

// The keys of one layer of an effect, sorted by time.
struct _JTPCComicLayerTrack {
    const _JTPCComicLayerKey* keys;
    uint16_t keyCount;
    uint16_t padding;
};

// One frame list of a sprite sheet: cell numbers, row-major.
struct _JTPCComicFrameList {
    uint16_t frameCount;
    uint16_t padding;
    const uint8_t* frames;
};

// A stamp picture's sprite sheet and its frame lists.
struct _JTPCComicImage {
    uint8_t unused0[4];
    uint16_t rows;
    uint16_t columns;
    uint8_t unused8[4];
    const _JTPCComicFrameList* frameLists;
};

// One comic effect: its stamp picture, the length of one run, the number of
// runs a comic key with repeat 0 asks for, and up to four layers.
struct _JTPCComicEffect {
    uint8_t unused0[16];
    uint16_t imageIndex;     // stamp picture: index into images and the player's stamp set
    uint16_t period;         // one run in milliseconds
    uint16_t unused20;
    uint16_t defaultRepeat;  // runs when a comic key gives 0
    const _JTPCComicLayerTrack* layerTracks[4];  // null: layer not used
};

// A collection of effects (the player keeps two per clip, A and B).
struct _JTPCComicEffectTrackDataCollection {
    uint16_t effectCount;
    uint16_t padding;
    const _JTPCComicImage* images;
    const _JTPCComicEffect* effects;  // effectCount records
};

// A key of an animation's comic track: at `start` it starts an effect of
// collection A.
struct _JTPCComicKey {
    uint32_t start;   // clip time in milliseconds
    int16_t effect;   // index into collection A
    uint16_t repeat;  // runs; 0 takes the effect's defaultRepeat, 0xFFFF endless
};

// One comic track of an animation; track i feeds comic slot 4 + i.
struct _JTPCComicTrack {
    uint16_t keyCount;
    uint16_t padding2;
    const _JTPCComicKey* keys;  // sorted by start
    uint16_t layer;             // drawing layer 0 to 5 of the effects it starts
    uint16_t padding10;
};

// A character's stamp choices of a frame, one entry per comic slot. The face
// core writes index and useSetB; the player fills image with its own copy of
// stamp picture index of the clip's first (useSetB 0) or second (1) stamp
// set; the render reads image.
struct _tmpJTPCStampCollect {
    int16_t index[8];    // -1 = no stamp
    int16_t useSetB[8];  // 1 for slots 0 to 3, 0 for slots 4 to 7
    _ZTImage* image[8];
};
