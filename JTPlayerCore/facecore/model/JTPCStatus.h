// Result codes and status numbers of the face core.
//
// Every API routine of the face core returns 0 for success or one of the
// negative codes below, and stores a status number in the area it was given:
// function family x 100 + point, positive on success (n01 or n02), negative on
// failure. The status is kept as a signed 16-bit value, so -103 reads back as
// the raw word 0xFF99.
//
// The core's small validators answer in a code set of their own: 1 for valid
// and -101 ... -501 for what they found wrong.
#pragma once

#include <cstdint>

// Return codes shared by all face-core API routines.
inline constexpr int JTPC_OK = 0;
inline constexpr int JTPC_E_STEP = -1;           // an inner step failed
inline constexpr int JTPC_E_BAD_AREA = -2;       // the working area fails JTPCCheckWorkingArea
inline constexpr int JTPC_E_IMAGE = -3;          // an image argument is missing or invalid
inline constexpr int JTPC_E_UNKNOWN_ID = -6;     // unknown setting or query id
inline constexpr int JTPC_E_BAD_VALUE = -7;      // bad setting value
inline constexpr int JTPC_E_NULL_AREA = -11;     // null working area
inline constexpr int JTPC_E_CONTROL_POINTS = -12;  // control points missing or of a refused type
inline constexpr int JTPC_E_FIT_FAILED = -21;    // face fitting failed

// Answers of the validators (JTPCCheckImage, JTPCCheckControlPoints, ...).
inline constexpr int JTPC_VALID = 1;
inline constexpr int JTPC_V_NULL_RECORD = -101;
inline constexpr int JTPC_V_NULL_IMAGE = -102;
inline constexpr int JTPC_V_NO_PIXELS = -103;
inline constexpr int JTPC_V_BAD_AREA = -201;
inline constexpr int JTPC_V_PIXEL_TYPE = -202;
inline constexpr int JTPC_V_IMAGE_SIZE = -203;
inline constexpr int JTPC_V_FACE_BOX = -301;
inline constexpr int JTPC_V_CONTROL_POINT = -302;
inline constexpr int JTPC_V_MESH_PART = -501;

// Function families of the status numbers.
inline constexpr int JTPC_FAMILY_INIT = 1;        // initialisation, model-texture upload and release
inline constexpr int JTPC_FAMILY_FIT = 2;         // face fitting
inline constexpr int JTPC_FAMILY_PREPARE = 3;     // frame preparation
inline constexpr int JTPC_FAMILY_RENDER = 4;      // morph and render of a frame
inline constexpr int JTPC_FAMILY_SETTINGS = 5;    // settings and life-mode application
inline constexpr int JTPC_FAMILY_MOUTH = 6;       // mouth image
inline constexpr int JTPC_FAMILY_BACKGROUND = 7;  // background image, OpenGL read-back and picking
inline constexpr int JTPC_FAMILY_QUERY = 8;       // state queries

// The status of point p of a family: family x 100 + p on success, and
// JTPCStatusFailure(family, k) = -(family x 100 + k) on failure.
constexpr int16_t JTPCStatusSuccess(int family, int point) noexcept
{
    return static_cast<int16_t>(family * 100 + point);
}
constexpr int16_t JTPCStatusFailure(int family, int point) noexcept
{
    return static_cast<int16_t>(-(family * 100 + point));
}

// The status a wrapper stores when it cannot wrap its image arguments.
inline constexpr int16_t JTPC_STATUS_WRAP_FAILED = -1;

// Family 1.
inline constexpr int16_t JTPC_STATUS_INIT_OK = JTPCStatusSuccess(1, 1);                // 101
inline constexpr int16_t JTPC_STATUS_INIT_BAD_SIGNATURE = JTPCStatusFailure(1, 2);     // -102
inline constexpr int16_t JTPC_STATUS_INIT_SETUP_FAILED = JTPCStatusFailure(1, 3);      // -103
// Family 2.
inline constexpr int16_t JTPC_STATUS_FIT_OK = JTPCStatusSuccess(2, 1);                 // 201
inline constexpr int16_t JTPC_STATUS_FIT_BAD_SIGNATURE = JTPCStatusFailure(2, 2);      // -202
inline constexpr int16_t JTPC_STATUS_FIT_NO_POINTS = JTPCStatusFailure(2, 3);          // -203
inline constexpr int16_t JTPC_STATUS_FIT_TYPE3 = JTPCStatusFailure(2, 4);              // -204
inline constexpr int16_t JTPC_STATUS_FIT_BAD_IMAGE = JTPCStatusFailure(2, 5);          // -205
inline constexpr int16_t JTPC_STATUS_FIT_FAILED = JTPCStatusFailure(2, 6);             // -206
// Families 3 and 4: the successes; their failure points belong to the drivers.
inline constexpr int16_t JTPC_STATUS_PREPARE_OK = JTPCStatusSuccess(3, 1);             // 301
inline constexpr int16_t JTPC_STATUS_PREPARE_NO_ANIMATION = JTPCStatusSuccess(3, 2);   // 302
inline constexpr int16_t JTPC_STATUS_RENDER_OK = JTPCStatusSuccess(4, 1);              // 401
inline constexpr int16_t JTPC_STATUS_RENDER_OK_2 = JTPCStatusSuccess(4, 2);            // 402
// Family 5.
inline constexpr int16_t JTPC_STATUS_SETTINGS_OK = JTPCStatusSuccess(5, 1);            // 501
inline constexpr int16_t JTPC_STATUS_SETTINGS_UNKNOWN_ID = JTPCStatusFailure(5, 2);    // -502
inline constexpr int16_t JTPC_STATUS_SETTINGS_FIT_MODE = JTPCStatusFailure(5, 3);      // -503
inline constexpr int16_t JTPC_STATUS_SETTINGS_INTENSITY = JTPCStatusFailure(5, 4);     // -504
inline constexpr int16_t JTPC_STATUS_SETTINGS_COUNT = JTPCStatusFailure(5, 11);        // -511
// Family 6.
inline constexpr int16_t JTPC_STATUS_MOUTH_OK = JTPCStatusSuccess(6, 1);               // 601
inline constexpr int16_t JTPC_STATUS_MOUTH_FAILED = JTPCStatusFailure(6, 2);           // -602
// Family 7.
inline constexpr int16_t JTPC_STATUS_BACKGROUND_OK = JTPCStatusSuccess(7, 1);          // 701
inline constexpr int16_t JTPC_STATUS_BACKGROUND_BAD_SIGNATURE = JTPCStatusFailure(7, 1);  // -701
inline constexpr int16_t JTPC_STATUS_BACKGROUND_FAILED = JTPCStatusFailure(7, 2);      // -702
// Family 8.
inline constexpr int16_t JTPC_STATUS_QUERY_OK = JTPCStatusSuccess(8, 1);               // 801
inline constexpr int16_t JTPC_STATUS_QUERY_UNKNOWN_ID = JTPCStatusFailure(8, 2);       // -802
