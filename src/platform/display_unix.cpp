// SPDX-License-Identifier: MIT
#include "display.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <poll.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

namespace platform {

namespace {
// One connection of its own to the X server, so that the toolkit's events are left alone.
class XConnection
{
public:
    XConnection() : connection(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool usable() const { return !xcb_connection_has_error(connection); }
    xcb_connection_t *get() const { return connection; }

    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A property made of 32-bit values; empty when the window has none.
    std::vector<std::uint32_t> values(xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
        std::vector<std::uint32_t> result;
        if (reply && reply->format == 32) {
            const auto *first = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
            result.assign(first, first + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return result;
    }

    // Waits for a change of one property of a window, for at most a while.
    bool awaitChange(xcb_window_t window, xcb_atom_t property,
                     std::chrono::milliseconds patience) const
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
                const bool seen = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                    && change->window == window && change->atom == property;
                std::free(event);
                if (seen)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !usable())
                return false;
            pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&readable, 1, int(left.count()));
        }
    }

private:
    xcb_connection_t *connection;
};
}

namespace {
// The root of a window's screen, and whether its window manager supports one of the hints of
// the desktop's window managers (_NET_SUPPORTED).
std::optional<xcb_window_t> rootOf(const XConnection &x, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr);
    if (!geometry)
        return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    return root;
}

bool supports(const XConnection &x, xcb_window_t root, xcb_atom_t hint)
{
    const std::vector<std::uint32_t> supported = x.values(root, x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return hint != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), hint) != supported.end();
}

// The frame in the window's property _NET_FRAME_EXTENTS, whose order is left, right, top, bottom.
std::optional<FrameExtents> frameExtents(const XConnection &x, xcb_window_t window, xcb_atom_t extents)
{
    const std::vector<std::uint32_t> sides = x.values(window, extents, XCB_ATOM_CARDINAL);
    if (sides.size() != 4)
        return std::nullopt;
    return FrameExtents{int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3])};
}

// The window that the window manager made to hold a window, the outermost below the root; the
// window itself when it stands on the root.
std::optional<xcb_window_t> outermostOf(const XConnection &x, xcb_window_t window)
{
    for (;;) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        const bool onRoot = parent == tree->root || parent == XCB_WINDOW_NONE;
        std::free(tree);
        if (onRoot)
            return window;
        window = parent;
    }
}

// The frame as the X server has it: the window's place in the window made for the frame, and
// that window's size and border. The server's own tree, asked afresh each time, since the
// toolkit keeps the measure it took until the window itself is configured again, and weston
// puts a window into its frame with no event to the window but its reparenting. Nothing until
// the frame surrounds the window (KWin makes it one pixel wide at first).
std::optional<FrameExtents> measuredFrame(const XConnection &x, xcb_window_t window)
{
    const std::optional<xcb_window_t> frame = outermostOf(x, window);
    if (!frame || *frame == window)
        return std::nullopt;
    xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
        x.get(), xcb_translate_coordinates(x.get(), window, *frame, 0, 0), nullptr);
    xcb_get_geometry_reply_t *inner =
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr);
    xcb_get_geometry_reply_t *outer =
        xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *frame), nullptr);
    std::optional<FrameExtents> measured;
    if (place && inner && outer) {
        const int border = outer->border_width;
        measured = FrameExtents{place->dst_x + border, place->dst_y + border,
                                outer->width - inner->width - place->dst_x + border,
                                outer->height - inner->height - place->dst_y + border};
    }
    std::free(place);
    std::free(inner);
    std::free(outer);
    const bool surrounds = measured && measured->left >= 0 && measured->top >= 0
        && measured->right >= 0 && measured->bottom >= 0;
    return surrounds ? measured : std::nullopt;
}
}

std::optional<FrameExtents> expectedFrame(const std::string &windowSystem, std::uintptr_t window)
{
    // Elsewhere (Wayland, offscreen) the toolkit knows the frame, or no one does.
    if (windowSystem != "xcb")
        return std::nullopt;
    const XConnection x;
    if (!x.usable())
        return std::nullopt;
    const auto id = xcb_window_t(window);
    const std::optional<xcb_window_t> root = rootOf(x, id);
    // A window manager that supports it tells the frame of a window before mapping it, in
    // the window's property _NET_FRAME_EXTENTS.
    const xcb_atom_t request = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    if (!root || extents == XCB_ATOM_NONE || !supports(x, *root, request))
        return std::nullopt;

    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.get(), id, XCB_CW_EVENT_MASK, &propertyChanges);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(x.get(), 0, *root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x.get());
    if (!x.awaitChange(id, extents, std::chrono::milliseconds(1000)))
        return std::nullopt;
    return frameExtents(x, id, extents);
}

namespace {
// The connection that shownFrame() asks on, since it is asked at every expose, move and resize:
// kept for the display that DISPLAY names, and made again once the server has closed it. It
// selects no events, so none pile up unread.
const XConnection &keptConnection()
{
    static std::unique_ptr<XConnection> kept;
    static std::string keptFor;
    const char *display = std::getenv("DISPLAY");
    const std::string wanted = display ? display : "";
    if (!kept || !kept->usable() || keptFor != wanted) {
        kept.reset(); // one connection at a time
        kept = std::make_unique<XConnection>();
        keptFor = wanted;
    }
    return *kept;
}
}

std::optional<FrameExtents> shownFrame(const std::string &windowSystem, std::uintptr_t window)
{
    if (windowSystem != "xcb")
        return std::nullopt;
    const XConnection &x = keptConnection();
    if (!x.usable())
        return std::nullopt;
    const auto id = xcb_window_t(window);
    const xcb_atom_t extents = x.atom("_NET_FRAME_EXTENTS");
    if (const std::optional<FrameExtents> told =
            extents == XCB_ATOM_NONE ? std::nullopt : frameExtents(x, id, extents))
        return told;
    // Weston's window manager for XWayland tells none.
    return measuredFrame(x, id);
}

bool changesFrame(std::string_view eventType, const void *event, std::uintptr_t window)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    // The toolkit passes on neither a reparenting nor a configuring that leaves the window where
    // it was on the screen.
    const auto *generic = static_cast<const xcb_generic_event_t *>(event);
    switch (generic->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t *>(event)->window == window;
    case XCB_CONFIGURE_NOTIFY:
        return static_cast<const xcb_configure_notify_event_t *>(event)->window == window;
    default:
        return false;
    }
}

bool windowDrawsOwnFrame(const std::string &windowSystem)
{
    // The toolkit names its Wayland platforms "wayland" and "wayland-egl".
    if (windowSystem.rfind("wayland", 0) != 0 || std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        return false;
    // A compositor that draws frames on request says so with the global of the xdg-decoration
    // protocol. The toolkit has taken WAYLAND_SOCKET, if it was given one; the compositor it
    // reached is then the one WAYLAND_DISPLAY names, as ever.
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return true;
    bool drawsFrames = false;
    static const wl_registry_listener listener = {
        [](void *drawsFrames, wl_registry *, std::uint32_t, const char *interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool *>(drawsFrames) = true;
        },
        [](void *, wl_registry *, std::uint32_t) {},
    };
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &drawsFrames);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return !drawsFrames;
}

bool hasDisplay()
{
    // A platform named by the user, such as offscreen, needs no display of its own.
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace platform
