// Pictures decoded off the window thread, scaled to fit a box, for previews and thumbnails: a path
// and a box go in, a picture and what is known of the file come out, on a small pool of threads
// of the loader's own.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <string>

#include "jpeg/DecodeCheck.h"

namespace ui {

struct PictureFacts {
  std::string path;
  std::int64_t bytes = -1;  // the file's size; -1 when it could not be opened
  QSize fullSize;           // in pixels, as shown upright; empty when no frame header was read
  // Damage shows as rows missing at the bottom of the picture; a file that is not a JPEG, or is
  // damaged before its first row, gives no picture at all.
  jpeg::PictureVerdict verdict;
  std::string readError;  // why the file could not be read; empty when it could
};

struct LoadedPicture {
  QImage image;  // null when nothing decoded
  PictureFacts facts;
};

// Decodes at the library's smallest scale that still fills the box, then scales down smoothly to
// fit it (never up) and turns the picture upright as its Exif orientation says. Reads nothing above
// jpeg::kLargestCheckedFile and decodes within the check's limits, so that a huge or hostile file
// costs no more than a sound one.
LoadedPicture LoadPicture(const std::string& path, QSize box);

class PictureLoader : public QObject {
  Q_OBJECT
 public:
  // A request for no slot: never replaced by another.
  static constexpr int kNoSlot = -1;

  explicit PictureLoader(int threads = 2, QObject* parent = nullptr);
  // Drops what waits and waits for the decodes under way; nothing is delivered after.
  ~PictureLoader() override;

  // Asks for the picture at the path, fitted into the box. A request for a slot replaces the one
  // for that slot not yet delivered, which is then dropped, whether its decode began or not: one
  // stepping through thousands of lines waits for none of them. Returns the request's ticket.
  std::uint64_t Request(const std::string& path, QSize box, int slot = kNoSlot);
  // Drops every request not yet delivered.
  void CancelAll();

 signals:
  // On the loader's thread, for each request that was neither replaced nor dropped.
  void Loaded(std::uint64_t ticket, const QImage& image, const ui::PictureFacts& facts);

 private:
  struct Requests;

  std::shared_ptr<Requests> requests_;
  QThreadPool pool_;
};

}  // namespace ui
