// SPDX-License-Identifier: BSD-2-Clause
// The video-compressor records and constants, laid out field for field as on 64-bit Windows.
#pragma once

#include <cstddef>

#include "platform/linux/win_types.h"

// Supplies the records, message numbers, result codes and flags that a host and a video-compressor
// driver exchange. A message number says what is asked, a record such as ICCOMPRESS or
// ICDECOMPRESS carries pointers to formats and data, and an ICERR code is the answer. Compile-time
// checks hold the layouts to the platform's, those of the records with pointers only where
// pointers have 64 bits. Field order and width are therefore part of the contract.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
// Nine 4-byte fields and two 2-byte ones make 40, with no padding.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct ICOPEN {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwVersion;
  DWORD dwFlags;
  LRESULT dwError;
  LPVOID pV1Reserved;
  LPVOID pV2Reserved;
  DWORD dnDevNode;
};

struct ICINFO {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwVersion;
  DWORD dwVersionICM;
  WCHAR szName[16];
  WCHAR szDescription[128];
  WCHAR szDriver[128];
};
// Six DWORDs take 24 bytes and 272 characters of 2 bytes take 544, together 568; a 4-byte
// character type would break this.
static_assert(sizeof(ICINFO) == 568);

struct ICCOMPRESS {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPDWORD lpckid;
  LPDWORD lpdwFlags;
  LONG lFrameNum;
  DWORD dwFrameSize;
  DWORD dwQuality;
  LPBITMAPINFOHEADER lpbiPrev;
  LPVOID lpPrev;
};

// Input comes before output here, the reverse of ICCOMPRESS. The pairs have the same types, so a
// positional initializer in the wrong order still compiles.
struct ICDECOMPRESS {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  DWORD ckid;
};

#if UINTPTR_MAX == 0xffffffffffffffffu
// Five DWORDs end at 20, so dwError is aligned up to 24; dnDevNode ends at 52 and the record is
// padded to 56.
static_assert(offsetof(ICOPEN, dwError) == 24 && sizeof(ICOPEN) == 56);
// Four bytes of padding follow dwFlags, and four more follow dwQuality, which ends at 68, so that
// lpbiPrev starts at 72.
static_assert(offsetof(ICCOMPRESS, lpbiOutput) == 8 && offsetof(ICCOMPRESS, lFrameNum) == 56 &&
              offsetof(ICCOMPRESS, lpPrev) == 80 && sizeof(ICCOMPRESS) == 88);
static_assert(offsetof(ICDECOMPRESS, lpOutput) == 32 && sizeof(ICDECOMPRESS) == 48);
#endif

// Installable-driver messages.
constexpr UINT DRV_LOAD = 0x0001;
constexpr UINT DRV_ENABLE = 0x0002;
constexpr UINT DRV_OPEN = 0x0003;
constexpr UINT DRV_CLOSE = 0x0004;
constexpr UINT DRV_DISABLE = 0x0005;
constexpr UINT DRV_FREE = 0x0006;
constexpr UINT DRV_CONFIGURE = 0x0007;
constexpr UINT DRV_QUERYCONFIGURE = 0x0008;
constexpr UINT DRV_INSTALL = 0x0009;
constexpr UINT DRV_REMOVE = 0x000A;
constexpr UINT DRV_USER = 0x4000;

// Compressor messages.
constexpr UINT ICM_USER = DRV_USER;
// The reserved range starts at 0x4000 + 0x1000 = 0x5000, so ICM_ABOUT is 0x500B while
// ICM_COMPRESS, counted from ICM_USER, is 0x4008.
constexpr UINT ICM_RESERVED_LOW = DRV_USER + 0x1000;
constexpr UINT ICM_RESERVED = ICM_RESERVED_LOW;
constexpr UINT ICM_COMPRESS_GET_FORMAT = ICM_USER + 4;
constexpr UINT ICM_COMPRESS_GET_SIZE = ICM_USER + 5;
constexpr UINT ICM_COMPRESS_QUERY = ICM_USER + 6;
constexpr UINT ICM_COMPRESS_BEGIN = ICM_USER + 7;
constexpr UINT ICM_COMPRESS = ICM_USER + 8;
constexpr UINT ICM_COMPRESS_END = ICM_USER + 9;
constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10;
constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
constexpr UINT ICM_DECOMPRESS = ICM_USER + 13;
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;
constexpr UINT ICM_DECOMPRESS_GET_PALETTE = ICM_USER + 30;
constexpr UINT ICM_GETSTATE = ICM_RESERVED + 0;
constexpr UINT ICM_SETSTATE = ICM_RESERVED + 1;
constexpr UINT ICM_GETINFO = ICM_RESERVED + 2;
constexpr UINT ICM_CONFIGURE = ICM_RESERVED + 10;
constexpr UINT ICM_ABOUT = ICM_RESERVED + 11;
constexpr UINT ICM_GETDEFAULTQUALITY = ICM_RESERVED + 30;

// Result codes.
constexpr LRESULT ICERR_OK = 0;
// Failures are negative, so a result must stay in a signed type for its sign to be tested.
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_INTERNAL = -4;
constexpr LRESULT ICERR_BADFLAGS = -5;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_ERROR = -100;

// Flags.
constexpr DWORD ICCOMPRESS_KEYFRAME = 0x00000001;
constexpr DWORD ICDECOMPRESS_NOTKEYFRAME = 0x08000000;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;
constexpr DWORD VIDCF_TEMPORAL = 0x00000004;
constexpr DWORD VIDCF_FASTTEMPORALC = 0x00000020;
constexpr DWORD VIDCF_FASTTEMPORALD = 0x00000080;
// The first letter lands in the lowest byte: 0x63646976.
constexpr DWORD ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');
constexpr DWORD BI_RGB = 0;

// Dialog and shell constants.
constexpr INT SW_SHOW = 5;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT CP_ACP = 0;
// The conversion wraps modulo 2^32, giving 0xFFFFFFF5.
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);

struct COORD {
  SHORT X;
  SHORT Y;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
