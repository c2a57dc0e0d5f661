// SPDX-License-Identifier: BSD-2-Clause
// Fixed-width stand-ins for the platform's basic types, sized as on 64-bit Windows: a LONG is
// 32 bits, pointers, LPARAM and LRESULT are pointer-sized, a WCHAR is 16 bits.
#pragma once

#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using SHORT = std::int16_t;
using WCHAR = char16_t;
using CHAR = char;
using FOURCC = DWORD;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

using HANDLE = void*;
// Declared but never defined here, so each handle is a pointer type of its own: passing an HWND
// where an HDRVR is expected does not compile, while HANDLE, a void*, takes either.
struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HDRVR__;
using HDRVR = HDRVR__*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Carries a 16-bit number in the pointer itself; the result points at no text and must not be read
// as a string.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// Bits 16 to 31 only: 0x00120034 gives 0x0012, and anything above bit 31 is dropped.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))

// Each char passes through BYTE first, since a negative char would otherwise spread ones over the
// higher bytes. 'a', 'b', 'c', 'd' give 0x64636261.
constexpr DWORD mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) |
         (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
         (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
