// SPDX-License-Identifier: BSD-2-Clause
// Picture work split by bands of rows over a pool's threads. Each band is done by the
// same function a single call over the whole picture uses, so the bytes come out the same for
// any number of threads, and every band reads and writes only its own rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/colour_conversion.h"
#include "codec/thread_pool.h"

// Calls work(context, first_row, rows) for bands of rows that together cover [0, rows) once,
// on the pool's threads (all on the caller for a null pool or a small picture).
void ForEachRowBand(ThreadPool* pool, std::int32_t rows, std::size_t row_bytes,
                    void (*work)(void* context, std::int32_t first_row, std::int32_t rows),
                    void* context);

// The colour conversions of codec/colour_conversion.h by bands; same arguments and results.
void Rgb24ToYuy2OnPool(ThreadPool* pool, const std::uint8_t* rgb, std::uint8_t* yuy2,
                       std::int32_t width, std::int32_t height);
void Rgb32ToYuy2OnPool(ThreadPool* pool, const std::uint8_t* rgb, std::uint8_t* yuy2,
                       std::int32_t width, std::int32_t height);
// The width x height picture's width * height * 2 bytes.
void UyvyToYuy2OnPool(ThreadPool* pool, const std::uint8_t* uyvy, std::uint8_t* yuy2,
                      std::int32_t width, std::int32_t height);
std::uint32_t Yuy2ToRgb24OnPool(ThreadPool* pool, const std::uint8_t* yuy2, std::uint8_t* rgb,
                                std::int32_t width, std::int32_t height);
std::uint32_t Yuy2ToRgb32OnPool(ThreadPool* pool, const std::uint8_t* yuy2, std::uint8_t* rgb,
                                std::int32_t width, std::int32_t height);

// PictureRowsToYuy2 and Yuy2ToPictureRows of codec/colour_conversion.h by bands.
void PictureRowsToYuy2OnPool(ThreadPool* pool, PixelLayout layout, const std::uint8_t* top,
                             std::ptrdiff_t stride, std::uint8_t* yuy2, std::int32_t width,
                             std::int32_t height);
void Yuy2ToPictureRowsOnPool(ThreadPool* pool, PixelLayout layout, const std::uint8_t* yuy2,
                             std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                             std::int32_t height);
