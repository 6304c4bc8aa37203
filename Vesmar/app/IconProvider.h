#pragma once

#include <QQuickImageProvider>

namespace vesmar {

// The views' icons: "image://icon/<symbol>/<colour>" draws the resource icon of that
// symbol name in that colour ("#rrggbb", written without "#").
class IconProvider final : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace vesmar
