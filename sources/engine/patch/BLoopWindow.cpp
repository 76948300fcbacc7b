/*
 * Folds a play position back into the loop, by mirroring when reflect is set and by modulo
 * otherwise; each side acts only when its flag is set. Sums run in 64 bits.
 */
#include "engine/patch/BLoopWindow.h"

int32_t BLoopWindow::WrapPosition(int32_t position) const
{
    if (IsEmpty())
        return position;
    const int64_t s = start;
    const int64_t e = end;
    int64_t p = position;
    if (reflect != 0) {
        const int64_t period = 2 * (e - s);
        // Mirroring back and forth repeats every two loop lengths: fold far
        // positions first so the reflections below end after one step each.
        if (p < s && (wrapFlags & kWrapBelowStart) != 0 && (wrapFlags & kWrapAtEnd) != 0)
            p = s + ((p - s) % period + period) % period;
        else if (p > e && (wrapFlags & kWrapBelowStart) != 0 && (wrapFlags & kWrapAtEnd) != 0)
            p = s + (p - s) % period;
        // In a window from 10 to 20, position 25 mirrors to 15. With one flag set, a reflection
        // past the other end stops there.
        for (;;) {
            if (p < s) {
                if ((wrapFlags & kWrapBelowStart) == 0)
                    break;
                p = 2 * s - p;
            } else if (p > e) {
                if ((wrapFlags & kWrapAtEnd) == 0)
                    break;
                p = 2 * e - p;
            } else {
                break;
            }
        }
        return int32_t(p);
    }
    const int64_t length = e - s;
    if ((wrapFlags & kWrapBelowStart) != 0 && p < s) {
        // Position 0 in that window gives 20 - 10 % 10 = 20, the exclusive end, so it becomes
        // start.
        p = e - (s - p) % length;
        if (p >= e)
            p = s;
    }
    if ((wrapFlags & kWrapAtEnd) != 0 && p >= e)
        p = s + (p - e) % length;
    return int32_t(p);
}
