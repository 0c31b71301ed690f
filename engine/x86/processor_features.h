// What the processor and the operating system let the kernels use, from the
// processor's own feature bits. Built without instruction-set flags, so that
// asking is safe on any x86 processor.
#pragma once

// AVX-512 F, BW, VL and DQ with the fused multiply-adds, and an operating
// system that saves the mask registers and all 32 ZMM registers.
bool processorRunsAvx512();
