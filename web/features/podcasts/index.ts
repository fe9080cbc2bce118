// The podcast screens: the overview, one show, and the saved episodes.

export { PodcastsHome } from "./components/podcasts-home";
export { ShowScreen } from "./components/show-screen";
export { SavedEpisodesScreen } from "./components/saved-screen";
