/*
 * Turns a path and a box into an upright, fitted picture with the facts about its file, at once
 * through LoadPicture or on pool threads through PictureLoader. Request hands out a ticket and
 * queues a job, which decodes and posts its result back to the loader's thread, where Loaded is
 * emitted. The ticket is checked before the decode and again before the delivery. The tickets'
 * bookkeeping is shared by the loader and its jobs and is touched under its mutex.
 */
#include "ui/PictureLoader.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "jpeg/Orientation.h"
#include "platform/FileSystem.h"

namespace ui {
namespace {

// The shorter side a decode needs so that the picture still fills the box once fitted into it;
// 0 (full size) without a box or when the header cannot be read, which the decode then reports.
int ShorterSideToFill(std::span<const std::uint8_t> bytes, QSize box,
                      const jpeg::DecodeLimits& limits) {
  if (box.isEmpty()) return 0;
  jpeg::Decompressor header(limits);
  if (!header.ReadHeader(bytes)) return 0;
  const double width = header.info().image_width;
  const double height = header.info().image_height;
  // The 1.0 keeps a small picture from being enlarged. A picture of 4000 by 3000 in a box of 500
  // by 500 gives min(0.125, 0.167, 1) = 0.125, so the shorter side must reach 3000 * 0.125 = 375.
  const double fit = std::min({box.width() / width, box.height() / height, 1.0});
  return static_cast<int>(std::ceil(std::min(width, height) * fit));
}

// The rows a damage left undecoded, in grey, so that they do not pass for a dark picture.
void GreyOutUndecoded(jpeg::ScaledPicture& picture) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * picture.channels;
  const std::size_t decoded = stride * static_cast<std::size_t>(picture.rowsDecoded);
  std::fill(picture.pixels.begin() + static_cast<std::ptrdiff_t>(decoded), picture.pixels.end(),
            std::uint8_t{128});
}

QImage FittedImage(jpeg::ScaledPicture& picture, QSize box) {
  if (picture.rowsDecoded == 0) return {};
  GreyOutUndecoded(picture);
  // The image borrows the pixels of the caller's picture, so an unscaled result must be a deep
  // copy to outlive them. The row length is passed because the rows are packed, while QImage would
  // otherwise expect each to start on a 4-byte boundary.
  const QImage decoded(picture.pixels.data(), picture.width, picture.height,
                       static_cast<qsizetype>(picture.width) * picture.channels,
                       picture.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (box.isEmpty() || (decoded.width() <= box.width() && decoded.height() <= box.height()))
    return decoded.copy();
  return decoded.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Orientations 5 to 8 turn the picture a quarter.
bool TurnsAQuarter(int orientation) { return orientation >= 5; }

// The decoded picture turned and mirrored upright, as the Exif orientation asks.
QImage Upright(const QImage& image, int orientation) {
  // Indexed by the orientation, which must lie in 0 to 8. The turn comes before the mirroring and
  // the order matters: 5 is a quarter turn and then a left-right flip, and flipping first would
  // give 7 instead.
  static constexpr int kTurn[9] = {0, 0, 0, 180, 0, 90, 90, 90, 270};
  QImage upright =
      kTurn[orientation] == 0 ? image : image.transformed(QTransform().rotate(kTurn[orientation]));
  if (orientation == 2 || orientation == 5) return upright.mirrored(true, false);
  if (orientation == 4 || orientation == 7) return upright.mirrored(false, true);
  return upright;
}

}  // namespace

LoadedPicture LoadPicture(const std::string& path, QSize box) {
  LoadedPicture loaded;
  PictureFacts& facts = loaded.facts;
  facts.path = path;
  std::vector<std::uint8_t> bytes;
  try {
    const platform::ReadFile file(path);
    facts.bytes = file.Size();
    if (file.Size() > jpeg::kLargestCheckedFile) {
      facts.verdict = {jpeg::PictureState::Damaged, jpeg::Damage::TooLarge, {}};
      return loaded;
    }
    bytes.resize(static_cast<std::size_t>(file.Size()));
    // Cut to the count that was read, so that no zero padding reaches the decoder.
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  } catch (const platform::FileError& error) {
    facts.readError = error.what();
    return loaded;
  }
  const int orientation = jpeg::ExifOrientation(bytes);
  // Fitting happens before the turn, so the box is turned instead: for a box of 300 by 200 and
  // orientation 6, the stored picture is fitted into 200 by 300.
  const QSize stored = TurnsAQuarter(orientation) ? box.transposed() : box;
  const jpeg::DecodeLimits limits = jpeg::CheckLimits();
  jpeg::ScaledPicture picture =
      jpeg::DecodeScaled(bytes, ShorterSideToFill(bytes, stored, limits), false, limits);
  facts.verdict = jpeg::JudgeDecode(bytes, picture.report);
  if (picture.fullWidth > 0) facts.fullSize = QSize(picture.fullWidth, picture.fullHeight);
  if (TurnsAQuarter(orientation)) facts.fullSize.transpose();
  loaded.image = Upright(FittedImage(picture, stored), orientation);
  return loaded;
}

struct PictureLoader::Requests {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::uint64_t droppedUpTo = 0;
  std::unordered_map<int, std::uint64_t> latestOfSlot;

  bool Current(std::uint64_t ticket, int slot) {
    const std::lock_guard lock(mutex);
    // Tickets only grow, so one number drops all the earlier ones without a search through the
    // waiting jobs.
    if (ticket <= droppedUpTo) return false;
    if (slot == kNoSlot) return true;
    const auto latest = latestOfSlot.find(slot);
    return latest != latestOfSlot.end() && latest->second == ticket;
  }
};

PictureLoader::PictureLoader(int threads, QObject* parent)
    : QObject(parent), requests_(std::make_shared<Requests>()) {
  pool_.setMaxThreadCount(threads);
}

// The jobs use the loader itself, so the pool must be idle before any member goes. Cancelling
// first makes the waiting jobs worthless; a decode under way still runs to its end.
PictureLoader::~PictureLoader() {
  CancelAll();
  pool_.clear();
  pool_.waitForDone();
}

std::uint64_t PictureLoader::Request(const std::string& path, QSize box, int slot) {
  std::uint64_t ticket = 0;
  {
    const std::lock_guard lock(requests_->mutex);
    // The ticket and the slot's entry change under one lock; otherwise, of two requests for a
    // slot, the older could be recorded last and win.
    ticket = requests_->next++;
    if (slot != kNoSlot) requests_->latestOfSlot[slot] = ticket;
  }
  pool_.start([this, requests = requests_, ticket, slot, path, box] {
    // A request replaced while it waited costs nothing but this look.
    if (!requests->Current(ticket, slot)) return;
    LoadedPicture loaded = LoadPicture(path, box);
    QMetaObject::invokeMethod(
        this,
        [this, requests, ticket, slot, loaded = std::move(loaded)] {
          if (requests->Current(ticket, slot)) emit Loaded(ticket, loaded.image, loaded.facts);
        },
        Qt::QueuedConnection);
  });
  return ticket;
}

void PictureLoader::CancelAll() {
  const std::lock_guard lock(requests_->mutex);
  // The last ticket handed out: after tickets 1 to 7, next is 8 and 7 is stored, so a request made
  // afterwards passes.
  requests_->droppedUpTo = requests_->next - 1;
}

}  // namespace ui
