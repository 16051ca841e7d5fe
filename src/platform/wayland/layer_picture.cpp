#include "platform/wayland/layer_picture.h"

#include <wayland-client.h>

#include <cstring>

#include "layer-shell-overlay-client-protocol.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/shm_image.h"

namespace rollagram::platform::wayland {

namespace {

constexpr int kConfigureTimeoutMs = 2000;

class LayerPicture final : public OverlayPicture {
 public:
  LayerPicture(std::unique_ptr<Connection> connection, const Output& output, const QRect& pixels,
               std::unique_ptr<ShmBuffer> buffer)
      : connection_(std::move(connection)), output_(output), pixels_(pixels), buffer_(std::move(buffer)) {}

  ~LayerPicture() override { unmap(); }

  void setVisible(bool visible) override {
    if (visible && surface_ == nullptr) map();
    if (!visible) unmap();
  }

  // A layer surface is shown by committing it without a buffer, answering the compositor's
  // configure and then attaching the picture; it is taken away by destroying it.
  bool map() {
    if (connection_->isLost()) return false;
    surface_ = wl_compositor_create_surface(connection_->compositor());
    wl_region* nothing = wl_compositor_create_region(connection_->compositor());
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_->layerShell(), surface_, output_.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "rollagram");
    static const zwlr_layer_surface_v1_listener listener = {&LayerPicture::onConfigure, &LayerPicture::onClosed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(pixels_.width()),
                                   static_cast<std::uint32_t>(pixels_.height()));
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // -1: placed against the monitor's edges, not moved aside by panels' reserved space.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_margin(layer_, pixels_.top() - output_.logical.top(), 0, 0,
                                     pixels_.left() - output_.logical.left());
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    configured_ = false;
    wl_surface_commit(surface_);
    if (!connection_->dispatchUntil([this] { return configured_ || closed_; }, kConfigureTimeoutMs) || closed_) {
      unmap();
      return false;
    }
    zwlr_layer_surface_v1_ack_configure(layer_, serial_);
    wl_surface_attach(surface_, buffer_->buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, pixels_.width(), pixels_.height());
    wl_surface_commit(surface_);
    return connection_->roundtrip();
  }

  void unmap() {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    if (!connection_->isLost()) connection_->roundtrip();
  }

 private:
  static void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t) {
    auto* self = static_cast<LayerPicture*>(data);
    self->serial_ = serial;
    self->configured_ = true;
  }
  static void onClosed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerPicture*>(data)->closed_ = true; }

  std::unique_ptr<Connection> connection_;
  const Output& output_;  // owned by connection_
  QRect pixels_;
  std::unique_ptr<ShmBuffer> buffer_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  std::uint32_t serial_ = 0;
  bool configured_ = false;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<OverlayPicture> showLayerPicture(const std::string& displayName, const QRect& pixels,
                                                 const QImage& picture) {
  if (pixels.isEmpty() || picture.size() != pixels.size()) return nullptr;
  std::unique_ptr<Connection> connection = Connection::open(displayName, nullptr);
  if (!connection || connection->layerShell() == nullptr || connection->compositor() == nullptr ||
      connection->shm() == nullptr)
    return nullptr;
  const Output* on = nullptr;
  for (const auto& output : connection->outputs()) {
    if (output->logical.contains(pixels) && output->scale == 1 && output->pixels == output->logical.size())
      on = output.get();
  }
  if (on == nullptr) return nullptr;
  const int stride = pixels.width() * 4;
  std::unique_ptr<ShmBuffer> buffer =
      ShmBuffer::create(connection->shm(), WL_SHM_FORMAT_ARGB8888, pixels.size(), stride);
  if (!buffer) return nullptr;
  // wl_shm's ARGB8888 is premultiplied, little-endian words: QImage's ARGB32_Premultiplied.
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(buffer->data() + std::size_t(y) * stride, argb.constScanLine(y), stride);
  auto shown = std::make_unique<LayerPicture>(std::move(connection), *on, pixels, std::move(buffer));
  if (!shown->map()) return nullptr;
  return shown;
}

}  // namespace rollagram::platform::wayland
