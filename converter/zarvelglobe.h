// The sphere texture converter: wraps one picture equirectangularly around a
// voxel sphere and writes it as a MagicaVoxel .vox file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zarvelglobe {

struct conversion_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the .vox file and returns voxpath unchanged; throws conversion_error
// (or std::bad_alloc) and leaves any file at voxpath as it was on failure.
//   picpath      the picture file; only read
//   voxpath      the .vox file to create or replace
//   heightlimit  the last picture row (row 0 at the top) painted on the sphere
//   d1           shell thickness in voxels; 0 keeps only the voxels at radius r
//   removehide   drop voxels whose six face neighbours are all opaque
std::string mainfunc(const std::string& picpath, const std::string& voxpath,
                     std::int64_t heightlimit, std::int64_t d1, bool removehide);

} // namespace zarvelglobe
