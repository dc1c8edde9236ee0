// Internal to the guard on Windows: a stack walk from a thread's registers, through the
// unwind data of each module (.pdata/.xdata, which every x64 function has), without
// allocating, so that the crash handler may use it as well.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vxo::guard::win {

// The instruction addresses of the stack that `ctx` is the top of, innermost first:
// the first is where `ctx` stands, the others are return addresses. Returns how many
// were written (at most `max`).
inline int WalkStack(CONTEXT ctx, uintptr_t* out, int max) {
  int n = 0;
  while (n < max && ctx.Rip != 0) {
    out[n++] = static_cast<uintptr_t>(ctx.Rip);
    const DWORD64 sp = ctx.Rsp;
    DWORD64 base = 0;
    if (PRUNTIME_FUNCTION fn = ::RtlLookupFunctionEntry(ctx.Rip, &base, nullptr)) {
      PVOID handlerData = nullptr;
      DWORD64 frame = 0;
      ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, ctx.Rip, fn, &ctx, &handlerData, &frame, nullptr);
    } else {
      // A function without unwind data leaves its return address on top of the stack.
      if (sp == 0) break;
      ctx.Rip = *reinterpret_cast<const DWORD64*>(sp);
      ctx.Rsp = sp + 8;
    }
    if (ctx.Rsp <= sp) break;  // every step pops at least a return address
  }
  return n;
}

}  // namespace vxo::guard::win
