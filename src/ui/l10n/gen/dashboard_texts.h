/*
 * Holds labels, states and tooltips as English and Persian pairs for AppLocalizations::pick,
 * grouped by the card they belong to. Unlike home_texts, this table has no namespace, so its names
 * are global. Both tables define kKillSwitch, and a using directive for home_texts in a file that
 * includes this header makes the bare name ambiguous.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The dashboard pane: the map card, the metrics strip and the three cards under it.

// Map card
inline constexpr L10nText kRecentreOnYourLocation{u"Recentre on your location", u"بازگشت به موقعیت شما"};
inline constexpr L10nText kZoomIn{u"Zoom in", u"بزرگ\u200cنمایی"};
inline constexpr L10nText kZoomOut{u"Zoom out", u"کوچک\u200cنمایی"};
inline constexpr L10nText kServerStatus{u"Server Status", u"وضعیت سرور"};
inline constexpr L10nText kHealthy{u"Healthy", u"سالم"};
inline constexpr L10nText kBusy{u"Busy", u"شلوغ"};
inline constexpr L10nText kFull{u"Full", u"پر"};

// Security card
inline constexpr L10nText kSecurity{u"Security", u"امنیت"};
inline constexpr L10nText kKillSwitch{u"Kill Switch", u"قطع اضطراری"};
inline constexpr L10nText kDnsProtection{u"DNS Protection", u"محافظت DNS"};
inline constexpr L10nText kIpv6Protection{u"IPv6 Protection", u"محافظت IPv6"};
inline constexpr L10nText kWebRtcProtection{u"WebRTC Protection", u"محافظت WebRTC"};
// The Persian words here and in kOff mean "active" and "inactive", so the pair is matched by sense
// and not word for word.
inline constexpr L10nText kOn{u"On", u"فعال"};
inline constexpr L10nText kOff{u"Off", u"غیرفعال"};
inline constexpr L10nText kPartial{u"Partial", u"جزئی"};
// This tip and the three after it go with the four protection labels above, in the same order.
// They tell the user what the firewall and the tunnel do, so a change in that behaviour can make
// the wording untrue.
inline constexpr L10nText kKillSwitchTip{
    u"If the tunnel drops, the firewall blocks outbound traffic until you reconnect.",
    u"اگر تونل قطع شود، فایروال تا اتصال دوباره جلوی خروج ترافیک را می\u200cگیرد."};
inline constexpr L10nText kDnsTip{
    u"DNS queries resolve through the tunnel, so your provider cannot see them.",
    u"درخواست\u200cهای DNS از داخل تونل پاسخ داده می\u200cشوند، پس اپراتور شما آن\u200cها را نمی\u200cبیند."};
inline constexpr L10nText kIpv6Tip{
    u"The tunnel is IPv4-only and IPv6 lookups are disabled, which closes the most common leak.",
    u"تونل فقط IPv4 است و جست\u200cوجوی IPv6 خاموش شده؛ رایج\u200cترین راه نشت بسته می\u200cشود."};
inline constexpr L10nText kWebRtcTip{
    u"All traffic including WebRTC goes through the tunnel, and UDP/443 is blocked.",
    u"همه\u200cی ترافیک از جمله WebRTC از تونل رد می\u200cشود و UDP/443 بسته است."};
inline constexpr L10nText kLimitedBySplitTunnel{u"Limited by Split Tunnel", u"محدود شده با تونل تفکیکی"};
inline constexpr L10nText kConnectToActivate{u"Connect to activate", u"برای فعال شدن متصل شوید"};

// Quick actions and session cards
inline constexpr L10nText kQuickActions{u"Quick Actions", u"اقدام\u200cهای سریع"};
inline constexpr L10nText kSession{u"Session", u"نشست"};
inline constexpr L10nText kDataUsage{u"Data Usage", u"مصرف داده"};
// Starts without a space because it can open a line, as in "of 50 GB"; locations_texts::kOf has a
// space on both sides to stand between two numbers.
inline constexpr L10nText kOfTotal{u"of ", u"از "};
inline constexpr L10nText kUnlimitedPlan{u"Unlimited plan", u"پلن نامحدود"};

// Metrics strip
inline constexpr L10nText kConnectionTime{u"Connection Time", u"مدت اتصال"};
inline constexpr L10nText kConnected{u"Connected", u"متصل"};
inline constexpr L10nText kNotConnected{u"Not connected", u"متصل نیست"};
inline constexpr L10nText kDownload{u"Download", u"دانلود"};
inline constexpr L10nText kUpload{u"Upload", u"آپلود"};
inline constexpr L10nText kPing{u"Ping", u"پینگ"};
inline constexpr L10nText kJitter{u"Jitter", u"جیتر"};
inline constexpr L10nText kPacketLoss{u"Packet Loss", u"افت بسته"};
