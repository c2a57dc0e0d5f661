/*
 * Defines the Windows separator; the header's extern gives it external linkage.
 */
#include "platform/paths.h"

const char kPathSeparator = '\\';
