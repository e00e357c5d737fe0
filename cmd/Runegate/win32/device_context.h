#pragma once
// Device contexts that must be given back: the screen's, and a window's during a paint.

#include <windows.h>

namespace runegate {

// GetDC(nullptr) ... ReleaseDC.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() { ReleaseDC(nullptr, dc_); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// BeginPaint ... EndPaint, for WM_PAINT.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paintStruct_)) {}
    ~PaintDC() { EndPaint(window_, &paintStruct_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paintStruct_{};
    HDC dc_;
};

}  // namespace runegate
