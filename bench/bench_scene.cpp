/*
 * Keeps one benchmark picture at a time, in the pipeline and as a file, so that steps at the same
 * size share it.
 */
#include "bench_scene.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "bench_picture.h"
#include "common/result_codes.h"
#include "image/dib_image.h"

const PictureSize SIZES[3] = {{"1Mpx", 1155, 866}, {"12Mpx", 4000, 3000}, {"40Mpx", 7303, 5477}};

const Adjustment APPLIED = {true, 17, 35, -42};

bool Scene::prepare(const PictureSize* wanted, const std::string& folder) {
    // Compares addresses, not dimensions, so wanted must outlive its use here, as the entries of
    // SIZES do.
    if (size == wanted) return true;
    release();
    filePath = folder + "/picture-" + wanted->label + ".bmp";
    savePath = folder + "/saved-" + wanted->label + ".bmp";
    DibImage& image = program.image;
    if (!makeVariedPicture(&image, wanted->width, wanted->height) || image.save(filePath.c_str()) != IMG_OK ||
        program.takeBaselines() != RC_DONE) {
        release();
        return false;
    }
    // Set last, so that a failed attempt is never taken for a ready picture.
    size = wanted;
    return true;
}

void Scene::release() {
    program.release();
    std::error_code ignored;
    // A file that was never written, as savePath may be, is no error to remove.
    if (!filePath.empty()) std::filesystem::remove(filePath, ignored);
    if (!savePath.empty()) std::filesystem::remove(savePath, ignored);
    filePath.clear();
    savePath.clear();
    size = nullptr;
}

std::string makeSceneFolder(const char* program) {
    std::error_code failed;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(failed);
    if (failed) return "";
    const std::filesystem::path folder = temp / (std::string(program) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder, failed);
    // create_directories also returns false for a folder that already exists, so the error code
    // decides.
    return failed ? "" : folder.string();
}
