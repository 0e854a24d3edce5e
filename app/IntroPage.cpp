// SPDX-License-Identifier: GPL-3.0-or-later
#include "IntroPage.h"

#include "LinkLabel.h"
#include "Placement.h"
#include "SimpleLabel.h"
#include "WindowFonts.h"

#include <QFrame>

namespace kestrix {

namespace {

// Makes a SimpleLabel child of `parent` with its text, object name and pixel size, so that each
// label on the page is set up in one call.
SimpleLabel* label(const QString& text, const char* name, int pixels, QWidget* parent)
{
    auto* l = new SimpleLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setPixelSize(pixels);
    return l;
}

} // namespace

IntroPage::IntroPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IntroPanel"));

    LMDGraphicLabel1 = label(QStringLiteral(" Kestrix"), "LMDGraphicLabel1", 64, this);
    LMDGraphicLabel1->setFont(titleFont(64));
    LMDGraphicLabel1->setPixelSize(64); // drawn so; shown at the window's scale
    LMDGraphicLabel1->setColor(Qt::blue);
    LMDGraphicLabel1->setEffect(SimpleLabel::Effect::Sunken, Qt::white, QColor(0x00, 0x00, 0x60), 2);

    LMDSimpleLabel7 = label(QStringLiteral("Version 1.01"), "LMDSimpleLabel7", 13, this);
    LMDSimpleLabel7->setBold(true);

    LMDSimpleLabel8 = label(QStringLiteral("Split large files into several smaller files.\n"
                                           "Join the small files to recreate the original file."),
                            "LMDSimpleLabel8", 16, this);
    LMDSimpleLabel8->setColor(QColor(0x00, 0x00, 0x80));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);

    LMDSimpleLabel9 = label(QStringLiteral("Written by the Kestrix developers"), "LMDSimpleLabel9", 13, this);

    // Made directly rather than through label(), because it is a LinkLabel and not a SimpleLabel,
    // so its object name and size are set here by hand.
    LMDSimpleLabel10 = new LinkLabel(QStringLiteral("https://example.org/kestrix"), this);
    LMDSimpleLabel10->setObjectName(QStringLiteral("LMDSimpleLabel10"));
    LMDSimpleLabel10->setPixelSize(13);
    // Places the controls once at the scale in use now. TForm1::layOut calls this again after a
    // font change, once every SimpleLabel has been rescaled.
    layOut();
}

void IntroPage::layOut()
{
    placeLabel(LMDGraphicLabel1, 48, 48, 345, 89);
    placeLabel(LMDSimpleLabel7, 272, 136, 88, 18);
    placeLabel(LMDSimpleLabel8, 88, 216, 321, 41);
    place(Panel1, 88, 280, 321, 2);
    placeLabel(LMDSimpleLabel9, 88, 304, 220, 18);
    placeLabel(LMDSimpleLabel10, 88, 328, 104, 18);
}

// The link is the only control here that takes the focus. TForm1::setUpTabOrder adds this list
// after the join page's, at the end of the window's Tab chain.
QList<QWidget*> IntroPage::tabOrder() const
{
    return {LMDSimpleLabel10};
}

} // namespace kestrix
