#pragma once
// The decoder plug-in's C interface, shared by the player and mpegaudio_noph.so: a control
// block owned by the player, numbered commands through the third slot of the function table
// that MvInit fills in, and a status callback the plug-in may call from its own thread.
#include <stdint.h>

extern "C" {

enum MvCommandCode : int32_t {
    mv_open = 0,
    mv_stop = 1,
    mv_play = 2,
    mv_pause = 3,
    mv_seek = 5,
    mv_volume = 7,
    mv_poll = 12,
    mv_mute = 35,
};

// Which status fields a callback carries.
enum MvStatusMask : int32_t { mv_mask_state = 1, mv_mask_duration = 4, mv_mask_position = 8 };

// States reported with mv_mask_state.
enum MvState : int32_t {
    mv_state_closed = 0, // nothing open
    mv_state_error = 1,  // the file could not be opened, decoded or played
    mv_state_opening = 2,
    mv_state_stopped = 3, // stopped on request or at the end of the track
    mv_state_paused = 4,
    mv_state_ready = 5, // opened, not yet playing
    mv_state_playing = 6,
};

// Sixteen settings words; the volume (0..100, 100 = as decoded) is word 12.
inline constexpr int mv_volume_word = 12;
struct MvSettings {
    int32_t words[16];
};

// Durations and positions are milliseconds.
struct MvStatus {
    int32_t state;
    uint32_t duration;
    uint32_t elapsed;
};

struct MvControl;
typedef void (*MvStatusCallback)(MvControl* control, int32_t mask, const MvStatus* status);

struct MvParams {
    MvSettings settings;  // volume: a copy of the control block's, the new volume in word 12
    uint32_t seek_target; // seek: the new position
    int32_t value;        // open: 1; mute: the new state; seek: 0
};

struct MvCommand {
    int32_t code;
    MvControl* control;
    const char* const* urls; // open: "file://<path>", then null
    const char* hostname;
    const char* photon;
    int32_t flags;
    MvParams* params;
};

struct MvFunctions {
    uint32_t version;
    void (*release)(MvControl* control); // stops playback and frees the plug-in's session
    int32_t (*command)(const MvCommand* command);
};

struct MvControl {
    const MvFunctions* functions; // filled by MvInit
    MvSettings settings;
    MvStatusCallback on_status;
    void* user;   // the player's own context for the callback
    void* handle; // the loaded library, stored after MvInit succeeded
    char* path;   // the library path while it is loaded
    int32_t flags[2];
    int32_t priority;
    void* session; // the plug-in's own state
};

typedef int32_t (*MvInitFunction)(MvControl* control);
typedef int32_t (*MvSettingFunction)(MvSettings* settings);

int32_t MvInit(MvControl* control);           // 0 when the plug-in is ready
int32_t MvGetMpSetting(MvSettings* settings); // 0 when there are no stored settings
int32_t MvGetMpDefaultSetting(MvSettings* settings);
}
