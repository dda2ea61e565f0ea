/*
 * Decodes image bytes with a gdk-pixbuf loader and writes the resulting picture back out as PNG in
 * memory. The library's functions are looked up at run time into one table that later calls share.
 * While the loader takes in data, a signal handler checks the announced size, and its verdict is
 * read after the loader is closed. Failures to load, decode or encode all end in an empty result.
 */
#include "Platform/Graphics/PngConversion.hpp"

#include "Platform/Runtime/Glib.hpp"
#include "Platform/Runtime/SharedLibrary.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {
namespace {

// decltype takes only the types from the header, so naming the functions here makes no link-time
// reference to them.
struct PixbufApi {
  SharedLibrary library{"libgdk_pixbuf-2.0.so.0"};
  decltype(&::gdk_pixbuf_loader_new_with_mime_type) loaderNew;
  decltype(&::gdk_pixbuf_loader_set_size) loaderSetSize;
  decltype(&::gdk_pixbuf_loader_write) loaderWrite;
  decltype(&::gdk_pixbuf_loader_close) loaderClose;
  decltype(&::gdk_pixbuf_loader_get_pixbuf) loaderGetPixbuf;
  decltype(&::gdk_pixbuf_save_to_bufferv) saveToBuffer;
  // GObject's, found through gdk-pixbuf, so that the command does not link it.
  decltype(&::g_signal_connect_data) signalConnect;
  decltype(&::g_object_unref) objectUnref;

  PixbufApi() {
    library.bind(loaderNew, "gdk_pixbuf_loader_new_with_mime_type");
    library.bind(loaderSetSize, "gdk_pixbuf_loader_set_size");
    library.bind(loaderWrite, "gdk_pixbuf_loader_write");
    library.bind(loaderClose, "gdk_pixbuf_loader_close");
    library.bind(loaderGetPixbuf, "gdk_pixbuf_loader_get_pixbuf");
    library.bind(saveToBuffer, "gdk_pixbuf_save_to_bufferv");
    library.bind(signalConnect, "g_signal_connect_data");
    library.bind(objectUnref, "g_object_unref");
  }
};

const PixbufApi* pixbufApi() {
  // Initialised once, even with concurrent first callers. A null result is kept too, so a failed
  // load is not tried again.
  static const PixbufApi* api = []() -> const PixbufApi* {
    try {
      return new PixbufApi();  // kept for the life of the process
    } catch (const SharedLibraryError&) {
      return nullptr;
    }
  }();
  return api;
}

struct SizeCheck {
  const PixbufApi* api;
  bool tooLarge = false;
};

// Called once the reader knows the picture's size, before it allocates pixels:
// an oversized picture is shrunk to one pixel and then refused.
void checkSize(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // The product is widened first: 50000 x 50000 is 2,500,000,000, too much for a 32-bit int. 10000
  // x 10000 is exactly the limit and passes.
  if (static_cast<long long>(width) * height > maxConvertedImagePixels) {
    check->tooLarge = true;
    check->api->loaderSetSize(loader, 1, 1);
  }
}

}  // namespace

std::optional<std::string> pngFromImageData(std::string_view data, std::string_view mimeType) {
  const PixbufApi* api = pixbufApi();
  if (api == nullptr || data.empty()) return std::nullopt;
  const std::string type(mimeType);
  GError* error = nullptr;
  GdkPixbufLoader* loader = api->loaderNew(type.c_str(), &error);
  if (loader == nullptr) {
    if (error != nullptr) glib().g_error_free(error);
    return std::nullopt;
  }
  SizeCheck check{api};
  api->signalConnect(loader, "size-prepared", G_CALLBACK(checkSize), &check, nullptr, GConnectFlags(0));
  bool written = api->loaderWrite(loader, reinterpret_cast<const guchar*>(data.data()), data.size(), &error);
  if (error != nullptr) glib().g_clear_error(&error);
  // A loader must be closed before its last reference goes, even after a failed write. The error
  // was cleared above because GLib expects a null GError on entry.
  bool closed = api->loaderClose(loader, &error);
  if (error != nullptr) glib().g_clear_error(&error);

  std::optional<std::string> png;
  // The loader owns this pixbuf, so it is not released here and the loader must outlive the
  // encoding.
  GdkPixbuf* pixbuf = written && closed && !check.tooLarge ? api->loaderGetPixbuf(loader) : nullptr;
  if (pixbuf != nullptr) {
    gchar* buffer = nullptr;
    gsize size = 0;
    // PNG data contains zero bytes, so the copy goes by size and not by terminator.
    if (api->saveToBuffer(pixbuf, &buffer, &size, "png", nullptr, nullptr, &error)) png.emplace(buffer, size);
    if (error != nullptr) glib().g_clear_error(&error);
    glib().g_free(buffer);
  }
  api->objectUnref(loader);
  return png;
}

}  // namespace platform
