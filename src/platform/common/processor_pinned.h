// Leaf 1 of the processor identification instruction, run with the calling thread held on
// processor 0 so that every run of the program reads the same processor. Each backend supplies
// the thread affinity calls of its system:
//   pin()     holds the calling thread on processor 0 and remembers its own set; false when it
//             could not, and nothing was changed;
//   settle()  gives up the processor, so that the scheduler moves the thread there;
//   restore() puts the thread's own set back.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/hardware.h"

namespace platform::hardware {

template <typename Pin, typename Settle, typename Restore>
bool IdentifyPinned(Pin pin, Settle settle, Restore restore, ProcessorId& out) {
#if defined(__i386__) || defined(__x86_64__)
    if (!pin()) {
        return false;
    }
    settle();
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    const bool ran = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0;
    restore();
    if (!ran) {
        return false;
    }
    out.m_nEax = eax;
    out.m_nEbx = ebx;
    out.m_nEcx = ecx;
    out.m_nEdx = edx;
    return true;
#else
    (void)pin;
    (void)settle;
    (void)restore;
    (void)out;
    return false;
#endif
}

}  // namespace platform::hardware
