#pragma once
// Checking a finished MPEG audio file frame by frame, a bounded number of frames per call so
// the pump never waits on a large file. The media side implements it; the transfer side only
// holds one (App::Hooks::mpeg_walk), since it may not link the MPEG reader.
namespace quavern {

class MpegWalk {
  public:
    virtual ~MpegWalk() = default;
    // Walks at most `frames` more frames; true once the walk is over.
    virtual bool step(int frames) = 0;
    // Once over: the byte where the frame chain breaks, or -1 when it reaches the end of the
    // audio (a trailing tag may follow), and the play length the frames give.
    long long break_at = -1;
    long long length_ms = 0;
};

} // namespace quavern
