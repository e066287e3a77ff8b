/*
 * Holds the action names and the titles, results and failure messages that go with them, in
 * English and Persian. Results are put together from fragments and values, so order, spaces and
 * line breaks are part of the wording. Fragments that follow a label begin in lower case in
 * English, while whole messages begin with a capital.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The six quick actions of the dashboard and the Tools page, their dialogs and messages, and the
// locations drawer's services update.
namespace quick_action_texts {
inline constexpr L10nText kSpeedTest{u"Speed Test", u"تست سرعت"};
inline constexpr L10nText kIpCheck{u"IP Check", u"بررسی آی\u200cپی"};
inline constexpr L10nText kDnsLeakTest{u"DNS Leak Test", u"تست نشت DNS"};
inline constexpr L10nText kRefreshIp{u"Refresh IP", u"به\u200cروزرسانی آی\u200cپی"};
inline constexpr L10nText kReconnect{u"Reconnect", u"اتصال دوباره"};
inline constexpr L10nText kExportLogs{u"Export Logs", u"خروجی لاگ\u200cها"};

inline constexpr L10nText kServicesUpdated{u"Services updated", u"سرویس\u200cها بروزرسانی شدند"};
inline constexpr L10nText kServicesNotUpdated{u"Could not update services",
                                              u"بروزرسانی سرویس\u200cها ناموفق بود"};

// Differs from kSpeedTest in its English capitals alone; the Persian is the same in both, so a new
// translation belongs in both entries.
inline constexpr L10nText kSpeedTestTitle{u"Speed test", u"تست سرعت"};
// The result reads value + kSpeedResultMiddle + seconds + kSpeedResultEnd.
inline constexpr L10nText kSpeedResultMiddle{u" Mbps down, measured over ", u" مگابیت بر ثانیه دانلود، در "};
// English sets the unit right against the number and Persian puts a space before it, so the space
// belongs in the entry and not in the joining code. With 42 and 10 the English reads "42 Mbps
// down, measured over 10s".
inline constexpr L10nText kSpeedResultEnd{u"s", u" ثانیه"};
inline constexpr L10nText kSpeedTestFailed{
    u"Speed test could not complete. Check your connection and try again.",
    u"تست سرعت کامل نشد. اتصال را بررسی کنید و دوباره تلاش کنید."};

inline constexpr L10nText kIpCheckTitle{u"IP check", u"بررسی آی\u200cپی"};
inline constexpr L10nText kIpCheckPublic{u"Public IP: ", u"آی\u200cپی عمومی: "};
// The leading \n puts the route on a second line under kIpCheckPublic and its address.
// kRouteConnected or kRouteDirect completes it, as in "Tunnel: traffic is going through the VPN".
inline constexpr L10nText kIpCheckTunnel{u"\nTunnel: ", u"\nتونل: "};
inline constexpr L10nText kRouteConnected{u"traffic is going through the VPN",
                                          u"ترافیک از مسیر VPN عبور می\u200cکند"};
inline constexpr L10nText kRouteDirect{u"traffic is going out directly", u"ترافیک مستقیم خارج می\u200cشود"};

inline constexpr L10nText kDnsLeakOpened{u"Opened the DNS leak test in your browser",
                                         u"تست نشت DNS در مرورگر شما باز شد"};
// Reports success, so it needs an address to have been found; kPublicIpNotRefreshed is its
// counterpart.
inline constexpr L10nText kPublicIpRefreshed{u"Public IP refreshed", u"آی\u200cپی عمومی به\u200cروز شد"};
// When neither lookup gave an address.
inline constexpr L10nText kPublicIpNotRefreshed{
    u"Couldn't refresh your public IP. Check your connection and try again.",
    u"IP عمومی به\u200cروز نشد. اتصال را بررسی کنید و دوباره تلاش کنید."};
// Explains why a reconnect cannot go ahead without a connection, and so tells the user what to do
// first.
inline constexpr L10nText kConnectFirst{u"Connect first, then you can reconnect",
                                        u"اول متصل شوید تا بتوانید دوباره وصل شوید"};
inline constexpr L10nText kNoLogs{u"There are no logs to export yet",
                                  u"هنوز لاگی برای خروجی گرفتن وجود ندارد"};
// The message reads kLogsSavedBefore + path + kLogsSavedAfter.
inline constexpr L10nText kLogsSavedBefore{u"Logs saved to ", u"لاگ\u200cها در "};
// The Persian verb stands after the path, so the message needs this second piece and the path
// cannot simply be put at the end.
inline constexpr L10nText kLogsSavedAfter{u"", u" ذخیره شد"};
} // namespace quick_action_texts
