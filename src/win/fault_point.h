// The layer's side of the fault seam (fault_seam.h): QZ_FAULT_POINT(op,
// subject) gives the error a test chose for this call, or 0; `subject` (the
// path, key or command) tells the test what failed.  Without QZ_FAULT_SEAM
// it is the constant 0 and the shipped code carries nothing of the seam.
#pragma once

#include <windows.h>

#ifdef QZ_FAULT_SEAM
#include "win/fault_seam.h"
#define QZ_FAULT_POINT(op, subject) (::qz::fault_seam::Take(::qz::TSystemOp::op, subject))
#else
#define QZ_FAULT_POINT(op, subject) (DWORD{0})
#endif
