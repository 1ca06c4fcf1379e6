# Named settings: a compiled default each (a cache variable), which the
# environment variable QUORVEL_<NAME> overrides at run time.
set(QUORVEL_DEMO_PORT 47321 CACHE STRING "Port of the built-in demo catalogue")
set(_demo "127.0.0.1:${QUORVEL_DEMO_PORT}")

set(QUORVEL_CATALOGUE_HOST "${_demo}" CACHE STRING "catalogueHost")
set(QUORVEL_DOWNLOAD_SERVICE_HOST "${_demo}" CACHE STRING "download-address service host")
set(QUORVEL_MAKER_SITE_ADDRESS "http://${_demo}/maker/" CACHE STRING "makerSiteAddress")
set(QUORVEL_PLAYER_PAGE_ADDRESS "http://${_demo}/cmp4/play.swf" CACHE STRING "playerPageAddress")
set(QUORVEL_BLANK_PAGE_ADDRESS "http://${_demo}/cmp4/0.txt" CACHE STRING "blankPageAddress")
set(QUORVEL_HOME_PAGE_ADDRESS "http://${_demo}/maker/home.html" CACHE STRING "homePageAddress")
set(QUORVEL_MORE_SOFTWARE_ADDRESS "http://${_demo}/maker/software.html" CACHE STRING "moreSoftwareAddress")
set(QUORVEL_SUPPORT_AUTHOR_ADDRESS "http://${_demo}/portal/?ref=zentora" CACHE STRING "supportAuthorAddress")
set(QUORVEL_LATEST_VERSION_ADDRESS "http://${_demo}/maker/quorvel.html" CACHE STRING "latestVersionAddress")
set(QUORVEL_OTHER_SITE_ADDRESS1 "http://${_demo}/maker/site1.html" CACHE STRING "otherSiteAddress1")
set(QUORVEL_OTHER_SITE_ADDRESS2 "http://${_demo}/maker/site2.html" CACHE STRING "otherSiteAddress2")
set(QUORVEL_OTHER_SITE_ADDRESS3 "http://${_demo}/maker/site3.html" CACHE STRING "otherSiteAddress3")
set(QUORVEL_OTHER_SITE_ADDRESS4 "http://${_demo}/maker/site4.html" CACHE STRING "otherSiteAddress4")

# The About window's lines and the captions of its four site buttons.
set(QUORVEL_CONTACT_LINE "联系电话：400-000-0000（演示）" CACHE STRING "the maker's contact number line")
set(QUORVEL_EMAIL_LINE "电子邮件：quorvel@example.com" CACHE STRING "the maker's e-mail line")
set(QUORVEL_OTHER_SITE_CAPTION1 "铃声制作" CACHE STRING "caption of otherSiteAddress1")
set(QUORVEL_OTHER_SITE_CAPTION2 "壁纸下载" CACHE STRING "caption of otherSiteAddress2")
set(QUORVEL_OTHER_SITE_CAPTION3 "软件专区" CACHE STRING "caption of otherSiteAddress3")
set(QUORVEL_OTHER_SITE_CAPTION4 "网址导航" CACHE STRING "caption of otherSiteAddress4")

configure_file(${CMAKE_CURRENT_LIST_DIR}/setting_defaults.h.in
               ${CMAKE_BINARY_DIR}/generated/setting_defaults.h @ONLY)
