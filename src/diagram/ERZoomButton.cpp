/*
 * Lets the zoom button take keyboard focus only by tabbing, never by a click.
 */
#include "diagram/ERZoomButton.h"

ERZoomButton::ERZoomButton(QWidget *parent)
    : RingedToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
}
